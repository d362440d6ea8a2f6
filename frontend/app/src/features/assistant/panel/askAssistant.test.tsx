import { render, waitFor } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { installFakeBridge } from "../../../bridge/fakeBridge";
import { useAppStore } from "../../../state/appStore";
import { askAssistant, askPrompt, deliverPrompt } from "./askAssistant";

describe("questions from the page menu", () => {
  it.each([
    ["explain with text", "explain", 3, "  Il contraente  ", 'Spiega questo passaggio (pagina 3): "Il contraente"'],
    ["explain without text", "explain", 3, "", "Spiega questo passaggio (pagina 3)"],
    ["a page summary never quotes", "summarize_page", 1, "testo", "Riassumi questa pagina (pagina 1)"],
    ["quotes are cut at 600 characters", "translate", 2, "a".repeat(700), `X (pagina 2): "${"a".repeat(600)}"`],
    [
      "a pair across the cut is not split",
      "translate",
      2,
      "a".repeat(599) + "😀",
      `X (pagina 2): "${"a".repeat(599)}"`,
    ],
  ] as const)("%s", (_name, kind, page, text, prompt) => {
    const label =
      kind === "explain" ? "Spiega questo passaggio" : kind === "summarize_page" ? "Riassumi questa pagina" : "X";
    expect(askPrompt(kind, label, page, text)).toBe(prompt);
  });

  function Composer({ sent }: { sent: string[] }) {
    const [value, setValue] = useState("");
    return (
      <aside data-quiva-ai-host="">
        <textarea
          value={value}
          onChange={(e) => setValue(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") sent.push(e.currentTarget.value);
          }}
        />
      </aside>
    );
  }

  it("asks about the clicked block through the composer and opens the dock", async () => {
    const bridge = installFakeBridge({ get_text_block_at_position: () => ({ text: "Art. 5 — Recesso" }) });
    useAppStore.setState({ currentFile: "/d/a.pdf", aiDockOpen: false, currentView: "editor" });
    const sent: string[] = [];
    render(<Composer sent={sent} />);
    await askAssistant("explain", { path: "/d/a.pdf", pageIndex: 2, point: { pdfX: 10, pdfY: 20 } });
    expect(bridge.callsOf("get_text_block_at_position")).toEqual([
      { path: "/d/a.pdf", pageIndex: 2, pdfX: 10, pdfY: 20 },
    ]);
    expect(sent).toEqual(['Spiega questo passaggio (pagina 3): "Art. 5 — Recesso"']);
    expect(useAppStore.getState().aiDockOpen).toBe(true);
  });

  it("gives up after the wait when no composer shows, and opens the full page without a document", async () => {
    useAppStore.setState({ currentFile: null, currentView: "editor" });
    await expect(deliverPrompt("domanda", 150, 30)).resolves.toBe(false);
    expect(useAppStore.getState().currentView).toBe("ai");
    await expect(deliverPrompt("   ", 150, 30)).resolves.toBe(false);
  });

  it("finds a composer that appears while waiting", async () => {
    useAppStore.setState({ currentFile: "/d/a.pdf" });
    const sent: string[] = [];
    const pending = deliverPrompt("più tardi", 2000, 20);
    setTimeout(() => render(<Composer sent={sent} />), 100);
    await expect(pending).resolves.toBe(true);
    await waitFor(() => expect(sent).toEqual(["più tardi"]));
  });
});
