import { describe, expect, it } from "vitest";
import { replyToSpeak, speakableText } from "./speakable";

describe("speakable text", () => {
  it.each([
    ["only a fenced block", "```ts\nconst a = 1;\n\nconst b = 2;\n```", ""],
    ["fenced block amid words", "Run this:\n```sh\nls -l\n```\nthen look.", "Run this:\n\nthen look."],
    ["inline code", "Use `qpdf --check` first", "Use  first"],
    ["headings of one to six marks", "# Title\n###### Small\n#hashtag", "Title\nSmall\n#hashtag"],
    ["emphasis of one to three marks", "*a* **b** ***c*** _d_ __e__ ___f___", "a b c d e f"],
    ["underscores inside words stay", "the snake_case_name field", "the snake_case_name field"],
    ["a lone star stays", "2 * 3 = 6", "2 * 3 = 6"],
    ["quoted lines", "> first\n>second\n  > third", "first\nsecond\nthird"],
    ["quoted heading", "> ## Note", "Note"],
    ["links keep their text", "See [page 3](/page/3) and [the site](https://x.test/a_b)", "See page 3 and the site"],
    ["surrounding white space", "  \n Hello \n ", "Hello"],
  ])("%s", (_name, markdown, spoken) => {
    expect(speakableText(markdown)).toBe(spoken);
  });
});

describe("which answers are spoken", () => {
  it.each([
    ["read-aloud on", { reply: "Done." }, true, false, "Done."],
    ["dictated question, read-aloud off", { reply: "Done." }, false, true, "Done."],
    ["typed question, read-aloud off", { reply: "Done." }, false, false, null],
    [
      "answer asking for an action",
      { reply: "Shall I delete page 2?", actionRequest: { actionId: "a" } },
      true,
      true,
      null,
    ],
    ["empty reply", { reply: "  " }, true, true, null],
    ["no reply", {}, true, true, null],
    ["reply made only of code", { reply: "```\nx\n```" }, true, true, null],
    ["Markdown is stripped", { reply: "## Total\n**42** pages" }, true, false, "Total\n42 pages"],
  ])("%s", (_name, answer, readAloud, dictated, spoken) => {
    expect(replyToSpeak(answer, readAloud, dictated)).toBe(spoken);
  });
});
