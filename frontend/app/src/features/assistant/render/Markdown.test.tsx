import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../../../bridge/fakeBridge";
import { classifyLink } from "./links";
import { Markdown } from "./Markdown";

const labels = { copy: "Copia", copied: "Copiato" };

function show(text: string, onNavigate = vi.fn()) {
  return render(<Markdown text={text} labels={labels} onNavigate={onNavigate} />);
}

describe("answer Markdown", () => {
  it("draws a GFM table inside its scrolling frame, with strikethrough and task lists", () => {
    const { container } = show("| Parte | Importo |\n|---|---:|\n| Rossi | 1.200 € |\n\n~~vecchio~~\n\n- [x] fatto\n");
    const frame = container.querySelector(".ai-table-frame");
    expect(frame?.querySelector("table")).not.toBeNull();
    expect(screen.getByRole("columnheader", { name: "Importo" })).toBeInTheDocument();
    expect(screen.getByRole("cell", { name: "1.200 €" })).toBeInTheDocument();
    expect(container.querySelector("del")?.textContent).toBe("vecchio");
    expect(container.querySelector('input[type="checkbox"]')).toBeChecked();
  });

  it("highlights a python fence under a header with the language, and leaves other languages plain", () => {
    const { container } = show("```python\ndef total(x):\n    return x + 1\n```\n\n```rust\nfn main() {}\n```\n");
    const blocks = container.querySelectorAll(".ai-code-block");
    expect(blocks).toHaveLength(2);
    expect(blocks[0]!.textContent).toContain("python");
    expect(blocks[0]!.querySelector(".hljs-keyword")?.textContent).toBe("def");
    expect(blocks[1]!.textContent).toContain("rust");
    expect(blocks[1]!.querySelector("[class^='hljs-']")).toBeNull();
    expect(blocks[1]!.querySelector("pre")?.textContent).toBe("fn main() {}\n");
  });

  it("draws a block again with the labels it is given, not those of an earlier drawing", () => {
    const text = "```json\n{}\n```";
    const first = show(text);
    expect(first.getByRole("button", { name: "Copia" })).toBeInTheDocument();
    first.rerender(<Markdown text={text} labels={{ copy: "Copy", copied: "Copied" }} onNavigate={vi.fn()} />);
    expect(first.getByRole("button", { name: "Copy" })).toBeInTheDocument();
    first.unmount();
    // The first labels again, now in another view: their own drawing.
    const again = show(text);
    expect(again.getByRole("button", { name: "Copia" })).toBeInTheDocument();
  });

  it("copies the code of a block and says so", async () => {
    const bridge = installFakeBridge({ "plugin:clipboard-manager|write_text": () => null });
    show('```json\n{"a": 1}\n```');
    fireEvent.click(screen.getByRole("button", { name: "Copia" }));
    await screen.findByRole("button", { name: "Copiato" });
    expect(bridge.callsOf("plugin:clipboard-manager|write_text")).toEqual([{ text: '{"a": 1}' }]);
  });

  it.each([
    ["inline", 'Vedi <img src=x onerror="alert(1)"> qui', '<img src=x onerror="alert(1)">'],
    ["a block", '<div onclick="x()">ciao</div>', '<div onclick="x()">ciao</div>'],
    ["a script", "<script>alert(1)</script>", "<script>alert(1)</script>"],
  ])("shows raw HTML (%s) as its text and never as elements", (_name, text, shown) => {
    const { container } = show(text);
    expect(container.querySelector("img, script, div[onclick]")).toBeNull();
    expect(container.textContent).toContain(shown);
  });

  it("keeps unsafe links as plain text and opens web links outside the window", async () => {
    const bridge = installFakeBridge({ open_in_system: () => null, "plugin:opener|open_url": () => null });
    const onNavigate = vi.fn();
    const { container } = show(
      "[uno](javascript:alert(1)) [due](file:///etc/passwd) [tre](https://example.org/a) [quattro](mailto:a@b.it) [cinque](/page/3)",
      onNavigate,
    );
    const anchors = [...container.querySelectorAll("a")].map((a) => a.textContent);
    expect(anchors).toEqual(["tre", "quattro", "cinque"]);
    expect(container.innerHTML).not.toContain("javascript:");
    expect(container.innerHTML).not.toContain("file:");

    const click = (name: string) => {
      const event = new MouseEvent("click", { bubbles: true, cancelable: true });
      screen.getByText(name).dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(click("tre")).toBe(true);
    expect(click("quattro")).toBe(true);
    expect(click("cinque")).toBe(true);
    await waitFor(() => expect(bridge.callsOf("open_in_system")).toEqual([{ path: "https://example.org/a" }]));
    expect(bridge.callsOf("plugin:opener|open_url")).toEqual([{ url: "mailto:a@b.it" }]);
    expect(onNavigate).toHaveBeenCalledWith("/page/3");
  });

  it.each([
    ["a loose list", "1. uno\n\n2. due\n", "ol > li + li"],
    ["a fence inside a list item", "- voce\n\n  ```python\n  x = 1\n  ```\n", "li .ai-code-block .hljs-number"],
    [
      "a reference link defined further down",
      "Vedi [qui][r].\n\nAltro.\n\n[r]: https://example.org/\n",
      'p > a[href="https://example.org/"]',
    ],
    ["a footnote", "Testo[^1].\n\n[^1]: Nota.\n", "section li p"],
  ])("draws %s as the whole text's Markdown says, though answers are drawn block by block", (_name, text, selector) => {
    const { container } = show(text);
    expect(container.querySelector(selector)).not.toBeNull();
  });

  it("draws the same answer again from the blocks it already parsed, and a changed block anew", () => {
    const text = '# Titolo\n\nPrimo paragrafo.\n\n```json\n{"a": 1}\n```\n';
    const first = show(text).container.innerHTML;
    const again = show(text).container.innerHTML;
    expect(again).toBe(first);
    const changed = show(text.replace("Primo", "Secondo")).container.innerHTML;
    expect(changed).toBe(first.replace("Primo", "Secondo"));
  });

  it.each([
    ["https://x.org", { kind: "external", url: "https://x.org" }],
    ["HTTP://x.org/p", { kind: "external", url: "http://x.org/p" }],
    ["mailto:a@b.c", { kind: "external", url: "mailto:a@b.c" }],
    ["/page/2", { kind: "app", path: "/page/2" }],
    ["//evil.org/x", { kind: "text" }],
    ["JavaScript:alert(1)", { kind: "text" }],
    ["file:///tmp/a", { kind: "text" }],
    ["data:text/html,x", { kind: "text" }],
    ["#top", { kind: "text" }],
    ["relative/path", { kind: "text" }],
  ])("link %s", (href, target) => {
    expect(classifyLink(href)).toEqual(target);
  });
});
