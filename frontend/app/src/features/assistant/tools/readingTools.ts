// The bodies of the tools that read the document or mark its annotation layer.
import type { ToolBodies } from "./runtime";

export const READING_TOOLS: ToolBodies = {};
