import { CLIENT_TOOLS, clientToolDeclarations, toolForAction } from "./declarations";

test("the thirty tools go to the service in order, with their kind, risk and approval", () => {
  const rows = CLIENT_TOOLS.map((t) => `${t.name} ${t.kind}/${t.risk}${t.requiresApproval ? "/asks" : ""}`);
  const editing = [
    "rotate_pages",
    "delete_pages",
    "reorder_pages",
    "insert_blank_page",
    "extract_pages",
    "merge_with",
    "add_watermark",
    "compress",
    "apply_redactions",
    "run_ocr",
    "export",
    "sign_with_certificate",
    "save_document",
    "save_as",
  ];
  expect(rows).toEqual([
    "get_document_info read/low",
    "get_page_text read/low",
    "get_outline read/low",
    "search_document read/low",
    "find_passages read/low",
    "get_text_blocks read/low",
    "summarize_document read/medium/asks",
    "compare_with read/low",
    "verify_signatures read/low",
    "go_to_page write/low",
    "highlight write/low",
    "clear_highlights write/low",
    "add_note write/low",
    "propose_redactions write/low",
    "propose_signature_fields read/low",
    "place_signature_field write/low",
    ...editing.map((n) => `${n} write/critical/asks`),
  ]);
});

test("the service's records carry only the declared fields, with closed parameter objects", () => {
  for (const d of clientToolDeclarations()) {
    expect(Object.keys(d).sort()).toEqual(["description", "kind", "name", "parameters", "requiresApproval", "risk"]);
    expect(d.parameters.type).toBe("object");
    expect(d.parameters.additionalProperties).toBe(false);
    for (const key of d.parameters.required) expect(d.parameters.properties, `${d.name}.${key}`).toHaveProperty(key);
  }
  const json = JSON.stringify(clientToolDeclarations());
  expect(JSON.parse(json)[0].description).toMatch(/^Facts about the open document/);
});

test("a tool and the menu action it mirrors find each other", () => {
  expect(toolForAction("compress")?.name).toBe("compress");
  expect(toolForAction("x509Sign")?.name).toBe("sign_with_certificate");
  expect(toolForAction("save_as")?.name).toBe("save_as");
  expect(toolForAction("zoom_in")).toBeUndefined();
});
