import { describe, expect, it } from "vitest";
import { markdownBlocks, splitStream, splitStreamIncremental, type SplitState } from "./splitter";

const kinds = (text: string) =>
  splitStream(text).map((p) => (p.kind === "code" ? `code:${p.language}:${p.closed}:${p.text}` : `md:${p.text}`));

describe("streaming Markdown splitter", () => {
  it.each([
    ["blocks end after a blank line", "a\nb\n\nc\n\n\nd", ["md:a\nb\n\n", "md:c\n\n\n", "md:d"]],
    [
      "an unclosed fence runs to the end as one code part",
      "Intro\n```python\ndef f():\n\n    return 1\n",
      ["md:Intro\n", "code:python:false:def f():\n\n    return 1\n"],
    ],
    ["a closed fence and text after it", "```js x\nlet a;\n```\nafter", ["code:js:true:let a;\n", "md:after"]],
    ["a ~~~ fence is not closed by ```", "~~~\nx\n```\ny\n", ["code::false:x\n```\ny\n"]],
    ["a shorter closing fence does not close", "````\na\n```\nb\n````\nz", ["code::true:a\n```\nb\n", "md:z"]],
    ["a closing line with info does not close", "```\na\n```js\nb\n```\n", ["code::true:a\n```js\nb\n"]],
    ["backticks in a backtick info string are no fence", "```a`b\ntext\n", ["md:```a`b\ntext\n"]],
    ["four spaces of indent are no fence", "    ```\ncode\n", ["md:    ```\ncode\n"]],
    ["CR LF becomes LF", "a\r\n\r\nb", ["md:a\n\n", "md:b"]],
  ])("%s", (_name, text, expected) => {
    expect(kinds(text)).toEqual(expected);
  });

  it("gives the same parts piece by piece as for the whole text, and keeps the early parts", () => {
    const answer =
      "# Title\n\nSome *text* here.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n```python\nprint('hi')\n\n```\n\nEnd of `it`.\n";
    let state: SplitState | null = null;
    const seen = new Map<number, object>();
    for (let n = 1; n <= answer.length; n += 3) {
      state = splitStreamIncremental(state, answer.slice(0, n));
      expect(state.parts).toEqual(splitStream(answer.slice(0, n)));
      for (const part of state.parts.slice(0, -2)) {
        const earlier = seen.get(part.start);
        if (earlier && JSON.stringify(earlier) === JSON.stringify(part)) expect(part).toBe(earlier);
        seen.set(part.start, part);
      }
    }
    state = splitStreamIncremental(state, answer);
    expect(state.parts).toEqual(splitStream(answer));
  });

  it.each([
    [
      "paragraphs, a table and a fence are blocks of their own",
      "a\n\n| x |\n|---|\n| 1 |\n\n```py\nx\n```\nb\n",
      ["a\n\n", "| x |\n|---|\n| 1 |\n\n", "```py\nx\n```\n", "b\n"],
    ],
    ["a loose list stays one block", "1. a\n\n2. b\n\nend", ["1. a\n\n2. b\n\n", "end"]],
    [
      "an indented paragraph or fence stays with its list item",
      "- a\n\n  more\n  ```js\n  x\n  ```\nz",
      ["- a\n\n  more\n  ```js\n  x\n  ```\n", "z"],
    ],
    ["indented code stays with the block above", "p\n\n    code\n\nq", ["p\n\n    code\n\n", "q"]],
    ["a link definition keeps the text whole", "[a][r]\n\n[r]: https://x.org\n", ["[a][r]\n\n[r]: https://x.org\n"]],
    ["a footnote keeps the text whole", "a[^1]\n\n[^1]: note\n", ["a[^1]\n\n[^1]: note\n"]],
    [
      "an HTML block that may run over blank lines keeps the text whole",
      "<pre>\n\nx\n</pre>\n\ny",
      ["<pre>\n\nx\n</pre>\n\ny"],
    ],
    ["CR LF becomes LF", "a\r\n\r\nb", ["a\n\n", "b"]],
    ["nothing gives no block", "", []],
  ])("finished blocks: %s", (_name, text, expected) => {
    expect(markdownBlocks(text)).toEqual(expected);
  });
});
