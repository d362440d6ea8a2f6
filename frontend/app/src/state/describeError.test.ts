import { describe, expect, it } from "vitest";
import { describeError, prefixError } from "./describeError";

describe("describeError", () => {
  const cases: { name: string; input: unknown; expected: string }[] = [
    { name: "plain text is itself", input: "dialog refused", expected: "dialog refused" },
    {
      name: "pdf record shows the pdf text, not the native message",
      input: { kind: "pdf", code: "pdf", message: "FPDF_LoadDocument: errore 3" },
      expected: "Non è stato possibile elaborare il PDF.",
    },
    {
      name: "code text wins over the kind text",
      input: { kind: "pdf", code: "password_required", message: "richiede password" },
      expected: "Questo PDF richiede una password per essere aperto.",
    },
    {
      name: "unknown code falls back to the kind text",
      input: { kind: "pdf", code: "no_such_code", message: "dettaglio" },
      expected: "Non è stato possibile elaborare il PDF.",
    },
    {
      name: "plain variant file_not_found hides the path",
      input: { kind: "file_not_found", code: "file_not_found", message: "/home/u/a.pdf" },
      expected: "Il file non esiste più in quel percorso.",
    },
    {
      name: "code and kind without text give the message",
      input: { kind: "mystery", code: "also_unknown", message: "native detail" },
      expected: "native detail",
    },
    {
      name: "one text member is read as kind and message",
      input: { network: "connection reset" },
      expected: "Nessuna connessione al servizio Quiva.",
    },
    {
      name: "one text member with an unknown name gives its value",
      input: { Weird: "something odd" },
      expected: "something odd",
    },
    { name: "an Error gives its message", input: new Error("boom"), expected: "boom" },
    {
      name: "a nested error member is described",
      input: { error: { kind: "io", code: "io", message: "EACCES" }, status: 500 },
      expected: "Non è stato possibile leggere o scrivere il file.",
    },
    {
      name: "an object without a usable member gives its JSON",
      input: { status: 500, retry: false },
      expected: '{"status":500,"retry":false}',
    },
    {
      name: "a record with an empty message and unknown names falls to JSON",
      input: { kind: "zzz", message: "" },
      expected: '{"kind":"zzz","message":""}',
    },
    { name: "a number is converted to text", input: 42, expected: "42" },
    { name: "undefined is converted to text", input: undefined, expected: "undefined" },
  ];
  for (const c of cases) {
    it(c.name, () => {
      expect(describeError(c.input)).toBe(c.expected);
    });
  }

  it("gives the unknown text for an object that cannot be serialised", () => {
    const cyclic: Record<string, unknown> = { status: 1 };
    cyclic.self = cyclic;
    expect(describeError(cyclic)).toBe("Qualcosa è andato storto.");
  });

  it("prefixes the description", () => {
    expect(prefixError("Non è stato possibile salvare il documento", { kind: "io", code: "io", message: "x" })).toBe(
      "Non è stato possibile salvare il documento: Non è stato possibile leggere o scrivere il file.",
    );
  });
});
