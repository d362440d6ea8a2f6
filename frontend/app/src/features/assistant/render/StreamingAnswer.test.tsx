import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { revealStep } from "./reveal";
import { StreamingAnswer } from "./StreamingAnswer";

const labels = { copy: "Copia", copied: "Copiato" };
const onNavigate = () => undefined;
const WPS = 22;

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers({
    toFake: ["requestAnimationFrame", "cancelAnimationFrame", "setTimeout", "clearTimeout", "Date", "performance"],
  });
});
afterEach(() => {
  vi.useRealTimers();
});

/** The drawn parts of a streaming view, without its caret. */
function partsOf(container: HTMLElement): string {
  const view = container.querySelector(".ai-streaming")!;
  return [...view.children]
    .filter((e) => !e.classList.contains("ai-caret"))
    .map((e) => e.outerHTML)
    .join("");
}

/** What a view shows for `text` drawn whole. */
function drawn(text: string): string {
  const fresh = render(<StreamingAnswer text={text} streaming={false} labels={labels} onNavigate={onNavigate} />);
  const html = partsOf(fresh.container);
  fresh.unmount();
  return html;
}

/**
 * Streams `answer`, `chunk` characters arriving per frame, and compares every frame with the
 * same shown text drawn from scratch. Returns how many frames changed a single text node only.
 */
function streamAndCompare(answer: string, chunk: number): number {
  let received = Math.min(chunk, answer.length);
  const view = render(
    <StreamingAnswer text={answer.slice(0, received)} streaming labels={labels} onNavigate={onNavigate} />,
  );
  const observer = new MutationObserver(() => undefined);
  observer.observe(view.container, { subtree: true, childList: true, characterData: true, attributes: true });
  let shown = 0;
  let inPlace = 0;
  for (let frame = 0; shown < answer.length && frame < 5000; frame++) {
    act(() => vi.advanceTimersByTime(16));
    if (shown < received) {
      shown = revealStep(shown, received, 16, WPS);
      // A shown prefix never ends inside a surrogate pair.
      const c = answer.charCodeAt(shown - 1);
      if (shown < answer.length && c >= 0xd800 && c <= 0xdbff) shown++;
    }
    const records = observer.takeRecords();
    if (records.length === 1 && records[0]!.type === "characterData") inPlace++;
    expect(partsOf(view.container), `${JSON.stringify(answer.slice(0, shown))} (${chunk} a frame)`).toBe(
      drawn(answer.slice(0, shown)),
    );
    if (received < answer.length) {
      received = Math.min(answer.length, received + chunk);
      // Pieces of a stream hold whole characters.
      const h = answer.charCodeAt(received - 1);
      if (received < answer.length && h >= 0xd800 && h <= 0xdbff) received++;
      view.rerender(
        <StreamingAnswer text={answer.slice(0, received)} streaming labels={labels} onNavigate={onNavigate} />,
      );
      observer.takeRecords();
    }
  }
  expect(shown).toBe(answer.length);
  // The finished answer is drawn whole, whatever was written in place before.
  view.rerender(<StreamingAnswer text={answer} streaming={false} labels={labels} onNavigate={onNavigate} />);
  expect(partsOf(view.container)).toBe(drawn(answer));
  observer.disconnect();
  view.unmount();
  return inPlace;
}

const PROSE =
  "Paragrafo uno: il fornitore consegna la merce entro trenta giorni, salvo diverso accordo scritto tra le parti.\n\n" +
  "| Parte | Ruolo | Importo |\n|---|---|---:|\n| Parte 0 | Ruolo 0 | 1000 € |\n| Parte 1 | Ruolo 1 | 1250 € |\n\n" +
  "```python\ndef calcolo(x):\n    return x * 2 + 1\n```\n\nUltima riga con parole semplici e numeri 42 e 7";

const TRICKY = [
  "Scrivi x,de@y.it subito e poi a,bc@d.it fine",
  "[2]: /u\n\"titolo\"\n\n[3]: /v\n'altro titolo'\n\n[4]: /w 'titolo\nsu due righe'\n\nfine",
  "Vai su www.a.it? si, e www.b.it, poi http://c.it% e d@e.it? fine e x@y.z? ok",
  'Testo\n- \nvoce\n1. \nnumero\n<di\n[1]: \nx\n\n[2]: /u\n"titolo" dopo\n\n> \ncitato\n#\ntitolo',
  "- voce uno\n  - sotto voce\n  1. \n     altro\n\n3. tre\n   4. quattro",
  "Vedi www.example.com e poi http://a.it/x?y=1 e scrivi a a@b.it oppure wwwx e httpx fine",
  "**grassetto** e *corsivo* poi _sotto_linea_ e ~~barrato~~ e `codice` e foo*bar* e snake_case finale",
  "Titolo\n===\n\nAltro titolo\n---\n\nTesto - con trattini = e segni + vari",
  "# Titolo #\n\n1. primo punto\n2) secondo punto\n- [ ] compito da fare\n- [x] fatto\n\n  rientro",
  "&amp; &ouml; &#123; &nbsp testo \\* \\_ e barra \\\\ fine  \nriga dopo un a capo forzato",
  "<span>html</span> e <div\n\n<!-- commento --> e <b testo\n\nfine",
  "[collegamento](https://x.it) e [rif][1] e [aperto](https://y\n\n[1]: https://y.it\n\nnote[^a]\n\n[^a]: nota",
  "| a | b | c |\n|---|---|---|\n| uno | due |\n| tre | quattro | cinque | sei |\n| ultima riga lunga",
  "    codice rientrato\n\n> citazione con testo\n> seconda riga\n\nfine",
  "```\nsenza lingua\n```\n~~~js\nconst a = 1;\n```\nancora dentro\n~~~\n\n````md\n```\ndentro\n````\ntesto",
  "uno\r\ndue\r\n\r\ntre quattro cinque",
  "Ciao 😀 mondo 𝒜𝒜 fine e città così perché",
];

describe("the streaming answer", () => {
  it.each([1, 3, 9])("draws every frame as the shown text drawn whole, %i characters arriving a frame", (chunk) => {
    const inPlace = streamAndCompare(PROSE, chunk);
    // Most steps inside words, cells and code are written in place.
    expect(inPlace).toBeGreaterThan(PROSE.length / chunk / 4);
  });

  it.each(TRICKY.map((text) => [text.slice(0, 30), text]))(
    "draws %j like the whole text at every frame",
    (_name, text) => {
      streamAndCompare(text, 1);
      streamAndCompare(text, 5);
    },
  );

  it("draws the finished answer whole when characters written in place end up in another element", () => {
    const show = (text: string, streaming: boolean) => (
      <StreamingAnswer text={text} streaming={streaming} labels={labels} onNavigate={onNavigate} />
    );
    const view = render(show("Scrivi **x**,", true));
    act(() => vi.advanceTimersByTime(16 * 100));
    const observer = new MutationObserver(() => undefined);
    observer.observe(view.container, { subtree: true, childList: true, characterData: true });
    view.rerender(show("Scrivi **x**,de", true));
    act(() => vi.advanceTimersByTime(16 * 10));
    // "de" went into the text node after the bold part...
    expect(observer.takeRecords().map((r) => r.type)).toEqual(["characterData"]);
    expect(view.container.querySelector("p")?.textContent).toBe("Scrivi x,de");
    // ...and belongs to an address once the answer is whole.
    view.rerender(show("Scrivi **x**,de@y.it", false));
    expect(partsOf(view.container)).toBe(drawn("Scrivi **x**,de@y.it"));
    expect(view.container.querySelector("a")?.textContent).toBe("de@y.it");
    observer.disconnect();
    view.unmount();
  });

  it("starts again from a render when the view's labels change under a written tail", () => {
    const answer = "Una frase lunga fatta solo di parole semplici che continua ancora per un bel po di tempo";
    const view = render(<StreamingAnswer text={answer} streaming labels={labels} onNavigate={onNavigate} />);
    act(() => vi.advanceTimersByTime(16 * 20));
    const other = { copy: "Copy", copied: "Copied" };
    view.rerender(<StreamingAnswer text={answer} streaming labels={other} onNavigate={onNavigate} />);
    act(() => vi.advanceTimersByTime(16 * 400));
    expect(partsOf(view.container)).toBe(drawn(answer));
    view.unmount();
  });
});
