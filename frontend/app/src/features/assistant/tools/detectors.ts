// The personal-data detectors behind propose_redactions and the signature-spot finder behind
// propose_signature_fields.
import type { TextBlock as NativeTextBlock } from "../../../bridge/commands";
import { handleRegexRequest, type RegexReply, type RegexRequest } from "./regexMatch";

export const PII_DETECTORS = {
  iban: "\\b[A-Z]{2}\\d{2}[A-Z0-9]{11,30}\\b",
  codice_fiscale: "\\b[A-Z]{6}\\d{2}[A-EHLMPR-T]\\d{2}[A-Z]\\d{3}[A-Z]\\b",
  partita_iva: "\\b(?:IT)?\\d{11}\\b",
  email: "\\b[\\w.%+-]+@[\\w.-]+\\.[A-Za-z]{2,}\\b",
  telefono: "(?:\\+39[\\s.-]?)?(?:0\\d{1,3}|3\\d{2})[\\s.-]?\\d{5,8}\\b",
  nomi: "(?:\\b(?:Sig\\.?(?:ra)?|Sig\\.na|Dott\\.?(?:ssa)?|Avv\\.?|Ing\\.?|Prof\\.?(?:ssa)?|sottoscritt[oa])\\s+)([A-Z][a-zà-ù]+(?:\\s+[A-Z][a-zà-ù]+){0,2})",
} as const;

export type PiiEntity = keyof typeof PII_DETECTORS;
export const PII_ENTITIES = Object.keys(PII_DETECTORS) as PiiEntity[];

/** At most this many extra expressions of the model are used. */
export const MAX_PATTERNS = 10;

/** The detectors a call asks for: the known names given, or all six when none is given. */
export function chooseEntities(entities: readonly string[] | undefined): PiiEntity[] {
  if (!entities || entities.length === 0) return [...PII_ENTITIES];
  return PII_ENTITIES.filter((e) => entities.includes(e));
}

export interface PageText {
  /** 1-based. */
  page: number;
  text: string;
}

export interface PiiHit {
  entity: PiiEntity | "pattern";
  value: string;
  page: number;
}

/**
 * Every hit in page order, the chosen detectors before the extra patterns on each page, without
 * repeats of the same entity, value and page. `runPatterns` runs the model's expressions (in the
 * worker, see regexRunner.ts); a pattern that does not compile is skipped.
 */
export async function findPiiHits(
  pages: readonly PageText[],
  entities: readonly PiiEntity[],
  patterns: readonly string[],
  runPatterns: (request: RegexRequest) => Promise<RegexReply>,
): Promise<PiiHit[]> {
  const texts = pages.map((p) => p.text);
  const own = handleRegexRequest({ patterns: entities.map((e) => PII_DETECTORS[e]), texts });
  const extra = await runPatterns({ patterns: patterns.slice(0, MAX_PATTERNS), texts });
  const seen = new Set<string>();
  const hits: PiiHit[] = [];
  const add = (entity: PiiHit["entity"], value: string, page: number) => {
    const key = JSON.stringify([entity, value, page]);
    if (seen.has(key)) return;
    seen.add(key);
    hits.push({ entity, value, page });
  };
  pages.forEach(({ page }, i) => {
    own.matches[i]!.forEach((values, d) => values?.forEach((v) => add(entities[d]!, v, page)));
    extra.matches[i]?.forEach((values) => values?.forEach((v) => add("pattern", v, page)));
  });
  return hits;
}

/** Hits per chosen detector that found anything, in the detectors' order. */
export const countByEntity = (hits: readonly PiiHit[], entities: readonly PiiEntity[]) =>
  entities
    .map((entity) => ({ entity, count: hits.filter((h) => h.entity === entity).length }))
    .filter((e) => e.count > 0);

// Signature spots.

const SIGNATURE_LABEL =
  /\b(firma|firmato|sottoscritt|signature|signed|unterschrift|firmado|luogo\s+e\s+data|data\s+e\s+luogo)\b/i;
const RULED_BLANK = /(_{4,}|\.{6,}|…{3,})/;
const DATE_OR_PLACE = /\b(data|date|datum|fecha|luogo|place|lugar)\b/i;
const PLACE = /luogo|place|lugar/i;

export type SpotKind = "signature" | "date" | "place";

/** What a text block asks for, if anything. */
export function spotKind(text: string): SpotKind | null {
  const c = text.trim();
  if (c === "") return null;
  if (SIGNATURE_LABEL.test(c) || RULED_BLANK.test(c)) return "signature";
  if (DATE_OR_PLACE.test(c) && c.length <= 40) return PLACE.test(c) ? "place" : "date";
  return null;
}

/** A text block in PDF points (origin bottom left, `y` its top), as get_text_blocks gives it. */
export type TextBlock = Pick<NativeTextBlock, "text" | "x" | "y" | "width" | "height">;

export interface SignatureSpot {
  page: number;
  kind: SpotKind;
  label: string;
  x: number;
  y: number;
  width: number;
  height: number;
}

const round3 = (v: number) => Math.round(v * 1000) / 1000;

/**
 * The spot of a block as page fractions from the top left: at least 120 points wide, reaching
 * down from the block's top by 2.2 block heights (at least 24 points), not below the page.
 */
export function spotBox(block: TextBlock, pageWidth: number, pageHeight: number) {
  const left = block.x;
  const right = block.x + Math.max(block.width, 120);
  const top = block.y;
  const bottom = Math.max(block.y - Math.max(2.2 * block.height, 24), 0);
  return {
    x: round3(left / pageWidth),
    y: round3((pageHeight - top) / pageHeight),
    width: round3((right - left) / pageWidth),
    height: round3((top - bottom) / pageHeight),
  };
}

const MAX_SPOT_PAGES = 30;
const MAX_SPOTS = 20;

/** The pages scanned: the one asked for, else every page from the last, at most 30. */
export const spotPages = (pageCount: number, page?: number): number[] =>
  page !== undefined ? [page] : Array.from({ length: Math.min(pageCount, MAX_SPOT_PAGES) }, (_, i) => pageCount - i);

export interface PageBlocks {
  width: number;
  height: number;
  blocks: TextBlock[];
}

/** Scans the pages in order until 20 spots are found; `load` reads one 1-based page. */
export async function findSignatureSpots(
  pages: readonly number[],
  load: (page: number) => Promise<PageBlocks>,
): Promise<{ found: number; spots: SignatureSpot[] }> {
  const spots: SignatureSpot[] = [];
  for (const page of pages) {
    if (spots.length >= MAX_SPOTS) break;
    const { width, height, blocks } = await load(page);
    for (const block of blocks) {
      const kind = spotKind(block.text);
      if (!kind) continue;
      spots.push({ page, kind, label: block.text.trim().slice(0, 60), ...spotBox(block, width, height) });
    }
  }
  return { found: spots.length, spots: spots.slice(0, MAX_SPOTS) };
}
