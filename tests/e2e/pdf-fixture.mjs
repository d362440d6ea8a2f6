// A small PDF writer for the window tests: pages of Helvetica text lines (US Letter, portrait,
// unless a page's size is given), an outline of nested items, each going to a page or nowhere,
// and the document information's text entries.
import { writeFileSync } from "node:fs";

const escape = (text) => text.replace(/[\\()]/g, (c) => `\\${c}`);

/**
 * pages: list of line lists; outline: [{ title, page (0-based or null), children }];
 * sizes: [width, height] in points per page (612 x 792 where missing); info: { Title, Author, ... }.
 */
export function writeTextPdf(path, { pages, outline = [], sizes = [], info = null }) {
  const objects = []; // body of object n at index n - 1
  const add = (body) => objects.push(body) && objects.length;
  const reserve = () => add(null);
  const catalog = reserve();
  const pagesRoot = reserve();
  const font = add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  const pageIds = pages.map((lines, page) => {
    const [width, height] = sizes[page] ?? [612, 792];
    const text = lines.map((line, i) => `BT /F1 14 Tf 72 ${height - 72 - i * 22} Td (${escape(line)}) Tj ET`).join("\n");
    const content = add(`<< /Length ${Buffer.byteLength(text, "latin1")} >>\nstream\n${text}\nendstream`);
    return add(
      `<< /Type /Page /Parent ${pagesRoot} 0 R /MediaBox [0 0 ${width} ${height}] /Resources << /Font << /F1 ${font} 0 R >> >> /Contents ${content} 0 R >>`,
    );
  });
  objects[pagesRoot - 1] = `<< /Type /Pages /Kids [${pageIds.map((id) => `${id} 0 R`).join(" ")}] /Count ${pageIds.length} >>`;

  let outlineRoot = 0;
  const addItems = (items, parent) => {
    const ids = items.map(() => reserve());
    let count = 0;
    items.forEach((item, i) => {
      const kids = item.children?.length ? addItems(item.children, ids[i]) : null;
      const dest = item.page === null ? "" : ` /Dest [${pageIds[item.page]} 0 R /XYZ 0 792 0]`;
      const links = [i > 0 ? ` /Prev ${ids[i - 1]} 0 R` : "", i < ids.length - 1 ? ` /Next ${ids[i + 1]} 0 R` : ""].join("");
      const sub = kids ? ` /First ${kids.first} 0 R /Last ${kids.last} 0 R /Count ${kids.count}` : "";
      objects[ids[i] - 1] = `<< /Title (${escape(item.title)}) /Parent ${parent} 0 R${dest}${links}${sub} >>`;
      count += 1 + (kids ? kids.count : 0);
    });
    return { first: ids[0], last: ids.at(-1), count };
  };
  if (outline.length) {
    outlineRoot = reserve();
    const top = addItems(outline, outlineRoot);
    objects[outlineRoot - 1] = `<< /Type /Outlines /First ${top.first} 0 R /Last ${top.last} 0 R /Count ${top.count} >>`;
  }
  const infoId = info
    ? add(`<< ${Object.entries(info).map(([key, value]) => `/${key} (${escape(value)})`).join(" ")} >>`)
    : 0;
  objects[catalog - 1] = `<< /Type /Catalog /Pages ${pagesRoot} 0 R${outlineRoot ? ` /Outlines ${outlineRoot} 0 R` : ""} >>`;

  let out = "%PDF-1.7\n";
  const offsets = objects.map((body, i) => {
    const at = Buffer.byteLength(out, "latin1");
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
    return at;
  });
  const xref = Buffer.byteLength(out, "latin1");
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const at of offsets) out += `${String(at).padStart(10, "0")} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root ${catalog} 0 R${infoId ? ` /Info ${infoId} 0 R` : ""} >>\nstartxref\n${xref}\n%%EOF\n`;
  writeFileSync(path, Buffer.from(out, "latin1"));
}
