// The bytes of a file the user picked in the open dialog, through the shell's file-system plugin
// (the dialog admits the picked path to the plugin's scope).
import { invoke } from "./bridge";

export async function readFileBytes(path: string): Promise<Uint8Array> {
  const reply = await invoke<unknown>("plugin:fs|read_file", { path });
  if (reply instanceof Uint8Array) return reply;
  if (reply instanceof ArrayBuffer) return new Uint8Array(reply);
  if (Array.isArray(reply)) return Uint8Array.from(reply as number[]);
  throw new Error(`plugin:fs|read_file: unexpected reply for ${path}`);
}
