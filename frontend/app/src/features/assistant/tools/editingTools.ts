// The bodies of the tools that change or save the file; they work on a working copy.
import type { ToolBodies } from "./runtime";

export const EDITING_TOOLS: ToolBodies = {};
