// Every client tool's body by name.
import { EDITING_TOOLS } from "./editingTools";
import { READING_TOOLS } from "./readingTools";
import type { ToolBody } from "./runtime";

const BODIES: ReadonlyMap<string, ToolBody> = new Map(Object.entries({ ...READING_TOOLS, ...EDITING_TOOLS }));

export const toolBody = (name: string): ToolBody | undefined => BODIES.get(name);
