// What one of the assistant's client tools is. The declaration (name, description, parameter
// schema, kind, risk, approval) is data that the service receives; what the tool does is bound
// to it separately, so that a tool and the menu action it mirrors can share their code.

/** What the assistant may do in a turn: answer only, read and plan, act, or act without asking. */
export type AssistantMode = "info" | "plan" | "agent" | "bypass";

export type ToolKind = "read" | "write";
export type ToolRisk = "low" | "medium" | "critical";

/** A JSON Schema of one parameter, in the subset the tools use. */
export interface ParameterSchema {
  type: "string" | "integer" | "number" | "boolean" | "array";
  description?: string;
  enum?: readonly (string | number)[];
  items?: ParameterSchema;
}

/** The parameter object of a tool: every property declared, nothing else accepted. */
export interface ToolParameters {
  type: "object";
  properties: Record<string, ParameterSchema>;
  required: string[];
  additionalProperties: false;
}

/** The record the service receives for each tool. */
export interface ClientToolDeclaration {
  name: string;
  description: string;
  parameters: ToolParameters;
  kind: ToolKind;
  risk: ToolRisk;
  requiresApproval: boolean;
}

/** A declaration as the front end keeps it: the service's record and the menu action it mirrors. */
export interface ToolDefinition extends ClientToolDeclaration {
  /** The id of the action registry's entry that does the same thing from the menus, if any. */
  action?: string;
}

/** The arguments of a call once they have passed their checks. */
export type ToolArguments = Record<string, unknown>;

/** A failure a tool reports to the model: a translation key, its values, and the English text. */
export class ToolError extends Error {
  constructor(
    readonly key: string,
    message: string,
    readonly values: Record<string, string | number> = {},
  ) {
    super(message);
    this.name = "ToolError";
  }
}
