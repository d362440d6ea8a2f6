// The panel's mode, effort and model: what start-up reads from local storage under the panel's
// prefix, and how a request's model and effort follow from the choices and the model list.
import { EFFORTS, MODES, type Effort, type Mode, type ModelInfo } from "./service";

const isMode = (v: string | null): v is Mode => v !== null && (MODES as readonly string[]).includes(v);
const isEffort = (v: string | null): v is Effort => v !== null && (EFFORTS as readonly string[]).includes(v);

function read(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function write(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // Storage write failures are not reported.
  }
}

function remove(key: string): void {
  try {
    localStorage.removeItem(key);
  } catch {
    // as above
  }
}

export interface StartSettings {
  mode: Mode;
  effort: Effort;
}

/**
 * The mode and effort of a panel at start. The older mode key is adopted only for a mode other
 * than "info", and removed either way. The effort is written at once.
 */
export function startSettings(prefix: string): StartSettings {
  const current = read(prefix + "_mode_v2");
  let mode: Mode = "agent";
  if (isMode(current)) {
    mode = current;
  } else {
    const older = read(prefix + "_mode");
    if (older !== null) {
      if (isMode(older) && older !== "info") mode = older;
      remove(prefix + "_mode");
    }
  }
  if (mode !== "agent") write(prefix + "_mode_v2", mode);
  const stored = read(prefix + "_effort");
  const effort: Effort = isEffort(stored)
    ? stored
    : !isMode(current) || current === "agent" || current === "bypass"
      ? "high"
      : "medium";
  write(prefix + "_effort", effort);
  return { mode, effort };
}

/** The stored model id, when the list offers it. */
export function storedModel(prefix: string, models: readonly ModelInfo[]): string | null {
  const id = read(prefix + "_model");
  return id !== null && models.some((m) => m.id === id) ? id : null;
}

export interface Resolved {
  model: ModelInfo | null;
  offered: Effort[];
  effort: Effort;
  reasoning: boolean;
}

/** The model, offered levels, effective effort and reasoning flag of a request. */
export function resolveRequest(
  chosenModel: string | null,
  chosenEffort: Effort,
  models: readonly ModelInfo[],
): Resolved {
  const model = models.find((m) => m.id === chosenModel) ?? models[0] ?? null;
  const declared = model?.efforts ?? [];
  const offered = declared.length ? EFFORTS.filter((e) => declared.includes(e)) : [...EFFORTS];
  const effort = offered.includes(chosenEffort) ? chosenEffort : offered[offered.length - 1]!;
  return { model, offered, effort, reasoning: chosenEffort === "high" || chosenEffort === "max" };
}

/**
 * The last id segment of the service's register with fewer content filters, offered beside
 * the automatic register.
 */
export const SPECIAL_REGISTER = "unfiltered";

export const lastSegment = (id: string) => id.split("/").pop() ?? id;
