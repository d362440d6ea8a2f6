import { CLIENT_TOOLS, findTool } from "./declarations";
import { checkCall } from "./validate";

const ok = (name: string, args: unknown, pageCount = 5) => {
  const r = checkCall(name, JSON.stringify(args), { pageCount });
  if (!r.ok) throw r.error;
  return r.args;
};
const failure = (name: string, args: unknown, pageCount = 5) => {
  const r = checkCall(name, typeof args === "string" ? args : JSON.stringify(args), { pageCount });
  return r.ok ? "passed" : r.error.message;
};

test("a call whose arguments break its schema is refused with the reason", () => {
  const cases: [string, unknown, RegExp][] = [
    ["get_page_text", { page: "2" }, /page must be integer/],
    ["get_page_text", { page: 1.5 }, /page must be integer/],
    ["get_page_text", {}, /"page" is required/],
    ["go_to_page", { page: 1, zoom: 2 }, /unknown parameter "zoom"/],
    ["add_note", { page: 1, text: "x", x: "0.5" }, /x must be number/],
    ["place_signature_field", { page: 1, x: 0.1, y: 0.1, width: "wide", height: 0.1 }, /width must be number/],
    [
      "rotate_pages",
      { pages: [1], degrees: 45 },
      /degrees must be equal to one of the allowed values \(90, 180, 270\)/,
    ],
    ["rotate_pages", { pages: ["1"], degrees: 90 }, /pages\.0 must be integer/],
    ["add_watermark", { text: "DRAFT", position: "middle" }, /position must be equal to one of the allowed values/],
    ["export", { format: "pptx" }, /format must be equal to one of/],
    ["search_document", { query: "a", mode: "fuzzy" }, /mode must be equal to one of/],
    ["propose_redactions", { entities: "iban" }, /entities must be array/],
    ["get_outline", [], /arguments must be object/],
    ["get_outline", "{not json", /^Invalid JSON arguments for get_outline$/],
    ["no_such_tool", {}, /^Unknown client tool: no_such_tool$/],
  ];
  for (const [name, args, expected] of cases)
    expect(failure(name, args), `${name} ${JSON.stringify(args)}`).toMatch(expected);
});

test("blank argument text is an empty object", () => {
  for (const text of ["", "   ", null, undefined]) expect(checkCall("get_outline", text).ok).toBe(true);
  expect(checkCall("get_page_text", "").ok).toBe(false);
});

test("colours that are not #rrggbb fall back to the tool's default", () => {
  const cases: [unknown, string][] = [
    ["#A1b2C3", "#A1b2C3"],
    ["#abc", "#fbbf24"],
    ["red", "#fbbf24"],
    ["#12345g", "#fbbf24"],
    ["#1234567", "#fbbf24"],
    [" #123456", "#fbbf24"],
    [undefined, "#fbbf24"],
  ];
  for (const [color, expected] of cases) {
    expect(ok("highlight", { query: "x", ...(color !== undefined && { color }) }).color, String(color)).toBe(expected);
  }
  expect(ok("add_watermark", { text: "x", color: "blue" }).color).toBe("#888888");
});

test("a signature field is kept on the page with a positive size", () => {
  const place = (x: number, y: number, width: number, height: number) =>
    ok("place_signature_field", { page: 1, x, y, width, height });
  expect(place(0.2, 0.3, 0.4, 0.1)).toMatchObject({ x: 0.2, y: 0.3, width: 0.4, height: 0.1 });
  const outside = place(-0.5, 1.4, 2, 0.3);
  expect(outside).toMatchObject({ x: 0, y: 0.99, width: 1 });
  expect(outside.height as number).toBeCloseTo(0.01);
  const wide = place(0.7, 0.5, 0.6, 0.2);
  expect(wide.x as number).toBe(0.7);
  expect(wide.width as number).toBeCloseTo(0.3);
  for (const [w, h] of [
    [0, 0.1],
    [0.1, -0.2],
  ]) {
    expect(failure("place_signature_field", { page: 1, x: 0.1, y: 0.1, width: w, height: h })).toBe(
      "The field needs a positive width and height.",
    );
  }
});

test("defaults and ranges of the other numeric arguments", () => {
  expect(ok("add_note", { page: 1, text: "hi" })).toMatchObject({ x: 0.05, y: 0.05 });
  expect(ok("add_note", { page: 1, text: "hi", x: 1.5, y: -1 })).toMatchObject({ x: 0.95, y: 0 });
  expect((ok("add_note", { page: 1, text: "n".repeat(2500) }).text as string).length).toBe(2000);
  const limits: [number | undefined, number][] = [
    [undefined, 5],
    [0, 5],
    [3, 3],
    [50, 10],
    [-2, 1],
  ];
  for (const [limit, expected] of limits) expect(ok("find_passages", { query: "q", limit }).limit).toBe(expected);
  const figures: [number | undefined, number][] = [
    [undefined, 400],
    [20, 100],
    [5000, 1200],
    [700, 700],
  ];
  for (const [cpp, expected] of figures) {
    expect(ok("summarize_document", cpp === undefined ? {} : { chars_per_page: cpp }).chars_per_page).toBe(expected);
  }
  expect(ok("search_document", { query: "q" }).mode).toBe("contains");
  expect(ok("run_ocr", { language: " " }).language).toBe("ita");
});

test("blank texts are refused with their own message", () => {
  expect(failure("highlight", { query: "  " })).toBe("The search text is missing.");
  expect(failure("add_note", { page: 1, text: " \n" })).toBe("The note is empty.");
  expect(failure("add_watermark", { text: "  " })).toBe("The watermark text is missing.");
});

test("page arguments must name pages of the document", () => {
  const bad = "Invalid page number. The document has 5 pages.";
  const cases: [string, unknown][] = [
    ["get_page_text", { page: 0 }],
    ["go_to_page", { page: 6 }],
    ["highlight", { query: "x", page: -1 }],
    ["rotate_pages", { pages: [], degrees: 90 }],
    ["rotate_pages", { pages: [1, 9], degrees: 90 }],
    ["extract_pages", { pages: [0] }],
    ["insert_blank_page", { after_page: 0 }],
    ["propose_signature_fields", { page: 7 }],
  ];
  for (const [name, args] of cases) expect(failure(name, args), `${name} ${JSON.stringify(args)}`).toBe(bad);
  expect(failure("rotate_pages", { pages: [5, 1], degrees: 270 })).toBe("passed");
  expect(failure("highlight", { query: "x" })).toBe("passed");
});

test("deleting every page or an incomplete reorder is refused before anything runs", () => {
  expect(failure("delete_pages", { pages: [1, 2, 3] }, 3)).toBe(
    "A document cannot lose all its pages: keep at least one of the 3.",
  );
  expect(failure("delete_pages", { pages: [3, 1, 2, 2] }, 3)).toMatch(/cannot lose all its pages/);
  expect(failure("delete_pages", { pages: [1, 3] }, 3)).toBe("passed");
  expect(failure("reorder_pages", { order: [2, 1] }, 3)).toBe(
    "The new order must list all 3 pages, each exactly once.",
  );
  expect(failure("reorder_pages", { order: [1, 1, 2] }, 3)).toMatch(/each exactly once/);
  expect(failure("reorder_pages", { order: [3, 1, 2] }, 3)).toBe("passed");
});

test("every declared schema has a validator that accepts its own required arguments", () => {
  const sample = { string: "x", integer: 1, number: 0.5, boolean: true, array: [1] } as const;
  for (const tool of CLIENT_TOOLS) {
    const args: Record<string, unknown> = {};
    for (const key of tool.parameters.required) {
      const p = tool.parameters.properties[key]!;
      args[key] = p.enum ? p.enum[0] : sample[p.type];
    }
    // One page, so that a one-entry order is complete; delete_pages then must keep it.
    const pageCount = tool.name === "delete_pages" ? 2 : 1;
    const r = checkCall(tool.name, JSON.stringify(args), { pageCount });
    expect(r.ok ? "ok" : r.error.message, tool.name).toBe("ok");
    expect(findTool(tool.name)).toBe(tool);
  }
});
