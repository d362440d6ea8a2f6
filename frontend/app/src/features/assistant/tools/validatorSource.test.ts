import { format } from "prettier";
import committed from "./validators.generated.ts?raw";
import { validatorSource } from "./validatorSource";

interface Fs {
  writeFileSync(path: string, data: string): void;
}
const node = (globalThis as { process?: { env: Record<string, string | undefined>; cwd(): string } }).process;
const env = node?.env ?? {};

test("the committed validators match the declared parameter schemas", async () => {
  const fresh = await format(validatorSource(), { parser: "typescript", printWidth: 120, trailingComma: "all" });
  if (env.QUIVA_UPDATE_VALIDATORS === "1") {
    const fs = (await import(/* @vite-ignore */ ["node", "fs"].join(":"))) as Fs;
    // Run from frontend/app, as the scripts are.
    fs.writeFileSync(`${node!.cwd()}/src/features/assistant/tools/validators.generated.ts`, fresh);
    return;
  }
  expect(committed).toBe(fresh);
});
