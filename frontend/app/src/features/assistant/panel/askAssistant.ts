// Questions to the assistant from the viewer's page menu: the prompt built from the clicked text
// block, then handed to the composer of the visible panel as if typed and sent with Enter.
import { getTextBlockAtPosition } from "../../../bridge/commands";
import { t } from "../../../i18n";
import { useAppStore } from "../../../state/appStore";

export type AskKind = "explain" | "translate" | "highlight_similar" | "summarize_page";

const LABELS: Record<AskKind, string> = {
  explain: "ai.ask_explain",
  translate: "ai.ask_translate",
  highlight_similar: "ai.ask_highlight_similar",
  summarize_page: "ai.ask_summarize_page",
};

const QUOTE_LIMIT = 600;

/** Cuts to at most `limit` UTF-16 units without splitting a surrogate pair. */
function cut(text: string, limit: number): string {
  if (text.length <= limit) return text;
  const c = text.charCodeAt(limit - 1);
  return text.slice(0, c >= 0xd800 && c <= 0xdbff ? limit - 1 : limit);
}

/** The prompt: the label, "(pagina n)" and, but for a page summary, the quoted text. */
export function askPrompt(kind: AskKind, label: string, pageNumber: number, text: string): string {
  const head = `${label} (pagina ${pageNumber})`;
  const quote = cut(text.trim(), QUOTE_LIMIT);
  return kind === "summarize_page" || quote === "" ? head : `${head}: "${quote}"`;
}

function visible(el: HTMLElement): boolean {
  return el.getClientRects().length > 0 && getComputedStyle(el).visibility !== "hidden";
}

/** The composer of the visible assistant panel, if one is on screen. */
export function findComposer(): HTMLTextAreaElement | null {
  for (const host of document.querySelectorAll<HTMLElement>("[data-quiva-ai-host]")) {
    if (host.getAttribute("aria-hidden") === "true") continue;
    const area = [...host.querySelectorAll<HTMLTextAreaElement>("textarea")].find(visible);
    if (area) return area;
  }
  return document.querySelector<HTMLTextAreaElement>(
    "textarea[data-quiva-ai-composer], aside textarea, [data-ai-panel] textarea",
  );
}

/** Types the prompt into the composer and presses Enter; waits up to 2 s for the panel. */
export async function deliverPrompt(prompt: string, timeoutMs = 2000, stepMs = 60): Promise<boolean> {
  if (prompt.trim() === "") return false;
  const state = useAppStore.getState();
  if (state.currentFile) {
    state.setCurrentView("editor");
    if (!state.aiDockOpen) state.setAiDockOpen(true);
  } else {
    state.setCurrentView("ai");
  }
  const until = Date.now() + timeoutMs;
  for (;;) {
    const area = findComposer();
    if (area) {
      area.focus();
      const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")?.set;
      setter?.call(area, prompt);
      area.dispatchEvent(new Event("input", { bubbles: true }));
      area.dispatchEvent(
        new KeyboardEvent("keydown", { key: "Enter", code: "Enter", bubbles: true, cancelable: true }),
      );
      return true;
    }
    if (Date.now() >= until) return false;
    await new Promise((resolve) => setTimeout(resolve, stepMs));
  }
}

export interface AskTarget {
  path: string;
  pageIndex: number;
  point: { pdfX: number; pdfY: number } | null;
}

export async function askAssistant(kind: AskKind, target: AskTarget): Promise<void> {
  let text = "";
  if (kind !== "summarize_page" && target.point) {
    try {
      const block = await getTextBlockAtPosition({ path: target.path, pageIndex: target.pageIndex, ...target.point });
      text = block?.text ?? "";
    } catch {
      text = "";
    }
  }
  await deliverPrompt(askPrompt(kind, t(LABELS[kind]), target.pageIndex + 1, text));
}

export const ASK_KINDS: readonly AskKind[] = ["explain", "translate", "highlight_similar", "summarize_page"];
export const askLabel = (kind: AskKind) => LABELS[kind];
