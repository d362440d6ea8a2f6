import {
  chooseEntities,
  countByEntity,
  findPiiHits,
  findSignatureSpots,
  PII_ENTITIES,
  spotKind,
  spotPages,
  type PageBlocks,
} from "./detectors";
import { handleRegexRequest, type RegexRequest } from "./regexMatch";

const inline = async (r: RegexRequest) => handleRegexRequest(r);

const LETTER = [
  "Il sottoscritto Mario Rossi, codice fiscale RSSMRA85T10A562S, nato a Roma,",
  "chiede l'accredito sul conto IT60X0542811101000000123456 intestato alla Dott.ssa Anna Bianchi.",
  "P. IVA IT12345678901 - tel. +39 333 1234567 - mario.rossi@example.it",
].join("\n");

test("each detector finds its own kind of personal data", async () => {
  const hits = await findPiiHits([{ page: 1, text: LETTER }], PII_ENTITIES, [], inline);
  expect(hits.map((h) => `${h.entity}: ${h.value}`)).toEqual([
    "iban: IT60X0542811101000000123456",
    "codice_fiscale: RSSMRA85T10A562S",
    "partita_iva: IT12345678901",
    "email: mario.rossi@example.it",
    // The phone expression has no leading word boundary: it also fires inside the IBAN and the
    // VAT number, whose boxes cover those digits anyway.
    "telefono: 000000123456",
    "telefono: 345678901",
    "telefono: +39 333 1234567",
    "nomi: Mario Rossi",
    "nomi: Anna Bianchi",
  ]);
});

test("text without a title introducing it is not taken for a name, nor a short number for a phone", async () => {
  const text = "Mario Rossi ha pagato 12345 euro il 3 maggio; codice ABC123.";
  expect(await findPiiHits([{ page: 1, text }], PII_ENTITIES, [], inline)).toEqual([]);
});

test("detectors are chosen by name; unknown names are dropped and none given means all", () => {
  expect(chooseEntities(["iban", "unknown"])).toEqual(["iban"]);
  expect(chooseEntities(undefined)).toEqual(PII_ENTITIES);
  expect(chooseEntities([])).toEqual(PII_ENTITIES);
});

test("hits keep page order, repeats on one page count once, extra patterns follow the detectors", async () => {
  const pages = [
    { page: 1, text: "a@b.it a@b.it Rif. 2024/17" },
    { page: 2, text: "a@b.it Rif. 2025/3 Rif.  " },
  ];
  const patterns = ["Rif\\.\\s*(\\d{4}/\\d+)?", "([", "Rif\\.\\s*"];
  const hits = await findPiiHits(pages, ["email"], patterns, inline);
  expect(hits).toEqual([
    { entity: "email", value: "a@b.it", page: 1 },
    { entity: "pattern", value: "2024/17", page: 1 },
    { entity: "pattern", value: "Rif.", page: 1 },
    { entity: "email", value: "a@b.it", page: 2 },
    { entity: "pattern", value: "2025/3", page: 2 },
    { entity: "pattern", value: "Rif.", page: 2 },
  ]);
  expect(countByEntity(hits, ["email", "iban"])).toEqual([{ entity: "email", count: 2 }]);
});

test("only the first ten extra patterns are run", async () => {
  const patterns = Array.from({ length: 12 }, (_, i) => `x${i}\\b`);
  const text = patterns.map((_, i) => `x${i}`).join(" ");
  const hits = await findPiiHits([{ page: 1, text }], [], patterns, inline);
  expect(hits.map((h) => h.value)).toEqual(patterns.slice(0, 10).map((_, i) => `x${i}`));
});

test("labels and ruled blanks are told apart", () => {
  const cases: [string, string | null][] = [
    ["Firma del dichiarante", "signature"],
    ["Signature:", "signature"],
    ["Firmato digitalmente", "signature"],
    ["Luogo e data", "signature"],
    ["______________", "signature"],
    ["..........", "signature"],
    ["………", "signature"],
    ["Data", "date"],
    ["Datum: ", "date"],
    ["Luogo:", "place"],
    ["Place of issue", "place"],
    ["La data di consegna è indicata nel contratto allegato", null],
    ["Firmware update", null],
    ["___", null],
    ["   ", null],
  ];
  for (const [text, kind] of cases) expect(spotKind(text), text).toBe(kind);
});

test("spots are boxed below their label, scanned from the last page, and capped at twenty", async () => {
  expect(spotPages(3)).toEqual([3, 2, 1]);
  expect(spotPages(40)).toHaveLength(30);
  expect(spotPages(40)[29]).toBe(11);
  expect(spotPages(40, 7)).toEqual([7]);

  const A4 = { width: 600, height: 800 };
  const page: PageBlocks = {
    ...A4,
    blocks: [
      { text: " Firma ", x: 60, y: 100, width: 30, height: 10 },
      { text: "Data", x: 300, y: 10, width: 200, height: 20 },
      { text: "Testo qualsiasi", x: 0, y: 400, width: 100, height: 10 },
    ],
  };
  const loaded: number[] = [];
  const result = await findSignatureSpots([2, 1], async (p) => (loaded.push(p), page));
  expect(result.spots).toEqual([
    // 120 points wide at least; 24 points tall at least; from the top left of an 800-point page.
    { page: 2, kind: "signature", label: "Firma", x: 0.1, y: 0.875, width: 0.2, height: 0.03 },
    // Never below the page's bottom edge.
    { page: 2, kind: "date", label: "Data", x: 0.5, y: 0.988, width: 0.333, height: 0.013 },
    { page: 1, kind: "signature", label: "Firma", x: 0.1, y: 0.875, width: 0.2, height: 0.03 },
    { page: 1, kind: "date", label: "Data", x: 0.5, y: 0.988, width: 0.333, height: 0.013 },
  ]);

  const crowded: PageBlocks = { ...A4, blocks: Array.from({ length: 15 }, () => page.blocks[0]!) };
  loaded.length = 0;
  const capped = await findSignatureSpots([5, 4, 3, 2], async (p) => (loaded.push(p), crowded));
  expect(loaded).toEqual([5, 4]);
  expect(capped.spots).toHaveLength(20);
});
