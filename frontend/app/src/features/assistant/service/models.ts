// The models list of "/api/v1/ai/models", checked entry by entry; any failure gives an empty list.
import { EFFORT_LEVELS, type EffortLevel, type ModelInfo } from "./types";

const VERSION = /^[0-9][A-Za-z0-9.-]{0,7}$/;

function nonBlank(value: unknown): value is string {
  return typeof value === "string" && value.trim() !== "";
}

/** The entries worth offering, in their order: see the rules beside each check. */
export function checkModels(data: unknown): ModelInfo[] {
  if (!Array.isArray(data)) return [];
  const models: ModelInfo[] = [];
  const seen = new Set<string>();
  for (const entry of data as unknown[]) {
    if (!entry || typeof entry !== "object" || Array.isArray(entry)) continue;
    const raw = entry as Record<string, unknown>;
    if (!nonBlank(raw.id) || !nonBlank(raw.name) || seen.has(raw.id)) continue;
    if (raw.available !== undefined && raw.available !== true) continue;
    const model: ModelInfo = { id: raw.id, name: raw.name };
    if (Array.isArray(raw.efforts)) {
      const known = (raw.efforts as unknown[]).filter((level): level is EffortLevel =>
        EFFORT_LEVELS.includes(level as EffortLevel),
      );
      const efforts = [...new Set(known)];
      if (efforts.length === 0) continue;
      model.efforts = efforts;
    }
    if (typeof raw.version === "string" && VERSION.test(raw.version)) model.version = raw.version;
    if (typeof raw.description === "string") model.description = raw.description;
    seen.add(raw.id);
    models.push(model);
  }
  return models;
}
