// Builds the source of validators.generated.ts: Ajv's standalone code for every tool's parameter
// schema. The page's content security policy forbids evaluating code, so the validators are
// compiled ahead of time; the test beside this file fails when the committed file is stale
// (run it with QUIVA_UPDATE_VALIDATORS=1 to rewrite it).
import Ajv from "ajv";
import standaloneCode from "ajv/dist/standalone";
import { CLIENT_TOOLS } from "./declarations";

export const VALIDATORS_HEADER =
  "/* eslint-disable */\n// @ts-nocheck\n// Generated from declarations.ts by validatorSource.ts; do not edit.\n";

export function validatorSource(): string {
  const ajv = new Ajv({ code: { source: true, esm: true }, strict: true, allErrors: false });
  const exports: Record<string, string> = {};
  CLIENT_TOOLS.forEach((t, i) => {
    const id = `tool${i}`;
    ajv.addSchema(t.parameters, id);
    exports[id] = id;
  });
  const names = CLIENT_TOOLS.map((t, i) => `  ${JSON.stringify(t.name)}: tool${i},`).join("\n");
  return `${VALIDATORS_HEADER}${standaloneCode(ajv, exports)}\nexport const VALIDATORS = {\n${names}\n};\n`;
}
