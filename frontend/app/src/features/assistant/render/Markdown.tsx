// Answers as GitHub-flavoured Markdown. Raw HTML is never rendered: HTML in the text shows as
// the text it is. Tables scroll in a frame, fenced code with a language gets a header with a
// copy button and is highlighted for the known languages, and links go through classifyLink.
import "./answer.css";
import { Check, Copy } from "lucide-react";
import { toJsxRuntime, type Components } from "hast-util-to-jsx-runtime";
import { memo, useEffect, useMemo, useState, type ReactNode } from "react";
import { Fragment, jsx, jsxs } from "react/jsx-runtime";
import rehypeHighlight from "rehype-highlight";
import remarkGfm from "remark-gfm";
import remarkParse from "remark-parse";
import remarkRehype from "remark-rehype";
import { unified } from "unified";
import { writeClipboardText } from "../../../bridge/plugins";
import { HIGHLIGHT_LANGUAGES } from "./highlightLanguages";
import { classifyLink, openExternal } from "./links";
import { markdownBlocks } from "./splitter";

interface TreeNode {
  type: string;
  value?: string;
  children?: TreeNode[];
  tagName?: string;
  properties?: Record<string, unknown>;
}

const FLOW_PARENTS = new Set(["root", "blockquote", "listItem", "footnoteDefinition"]);

/** Turns every HTML node of the Markdown tree into plain text with the same characters. */
function remarkHtmlAsText() {
  const walk = (node: TreeNode) => {
    if (!node.children) return;
    node.children = node.children.map((child) => {
      if (child.type !== "html") {
        walk(child);
        return child;
      }
      const text: TreeNode = { type: "text", value: child.value ?? "" };
      return FLOW_PARENTS.has(node.type) ? { type: "paragraph", children: [text] } : text;
    });
  };
  return (tree: TreeNode) => walk(tree);
}

function textOf(node: TreeNode | undefined): string {
  if (!node) return "";
  if (node.type === "text") return node.value ?? "";
  return (node.children ?? []).map(textOf).join("");
}

function languageOf(node: TreeNode | undefined): string | null {
  const code = node?.children?.find((c) => c.tagName === "code");
  const classes = code?.properties?.className;
  const list = Array.isArray(classes) ? classes.map(String) : typeof classes === "string" ? classes.split(" ") : [];
  const found = list.find((c) => c.startsWith("language-"));
  return found ? found.slice("language-".length) : null;
}

export function CopyButton({ text, copyLabel, copiedLabel }: { text: string; copyLabel: string; copiedLabel: string }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = window.setTimeout(() => setCopied(false), 1500);
    return () => window.clearTimeout(timer);
  }, [copied]);
  return (
    <button
      type="button"
      className="inline-flex items-center gap-1 rounded px-1.5 py-0.5 text-[11px] text-muted-foreground hover:bg-secondary"
      onClick={() => {
        void writeClipboardText(text).then(
          () => setCopied(true),
          (error: unknown) => console.error("Copy failed:", error),
        );
      }}
    >
      {copied ? <Check size={12} aria-hidden="true" /> : <Copy size={12} aria-hidden="true" />}
      {copied ? copiedLabel : copyLabel}
    </button>
  );
}

export interface MarkdownLabels {
  copy: string;
  copied: string;
}

export function CodeBlock({
  language,
  code,
  labels,
  children,
}: {
  language: string;
  code: string;
  labels: MarkdownLabels;
  children: ReactNode;
}) {
  return (
    <div className="ai-code-block my-2 overflow-hidden rounded-md border border-border" data-language={language}>
      <div className="flex items-center justify-between bg-secondary/60 px-2 py-1 text-[11px] text-muted-foreground">
        <span>{language || "code"}</span>
        <CopyButton text={code} copyLabel={labels.copy} copiedLabel={labels.copied} />
      </div>
      <pre className="selectable max-h-[18rem] overflow-auto p-2 text-[12px] leading-relaxed">{children}</pre>
    </div>
  );
}

function makeComponents(labels: MarkdownLabels, onNavigate: (path: string) => void): Components {
  return {
    a({ href, children }) {
      const target = classifyLink(href);
      if (target.kind === "text") return <span className="ai-link-text">{children}</span>;
      const shown = target.kind === "app" ? target.path : target.url;
      return (
        <a
          href={shown}
          className="text-primary underline underline-offset-2"
          onClick={(e) => {
            e.preventDefault();
            if (target.kind === "app") onNavigate(target.path);
            else void openExternal(target.url);
          }}
          onAuxClick={(e) => e.preventDefault()}
          onDragStart={(e) => e.preventDefault()}
        >
          {children}
        </a>
      );
    },
    // Pictures named in an answer are not fetched: the alternative text stands for them.
    img({ alt }) {
      return <span className="ai-image-alt">{alt ?? ""}</span>;
    },
    table({ children }) {
      return (
        <div className="ai-table-frame my-2 max-h-[18rem] overflow-auto rounded-md border border-border">
          <table className="text-[12px]">{children}</table>
        </div>
      );
    },
    pre({ node, children }) {
      const tree = node as unknown as TreeNode | undefined;
      const language = languageOf(tree);
      if (language === null) return <code className="ai-inline-code whitespace-pre-wrap">{textOf(tree)}</code>;
      return (
        <CodeBlock language={language} code={textOf(tree).replace(/\n$/, "")} labels={labels}>
          {children}
        </CodeBlock>
      );
    },
  };
}

// One processor for every answer: building it (GFM, the highlighter and its grammars) costs
// more than parsing a paragraph. HTML nodes never reach the HTML tree: they became text above.
const processor = unified()
  .use(remarkParse)
  .use(remarkGfm)
  .use(remarkHtmlAsText)
  .use(remarkRehype)
  .use(rehypeHighlight, { languages: HIGHLIGHT_LANGUAGES, detect: false, plainText: [] })
  .freeze();

// The HTML trees of recent blocks by source: a block parsed while its answer streamed is not
// parsed again when the answer is finished, nor when the transcript redraws.
const TREE_CACHE_SIZE = 600;
type Tree = Parameters<typeof toJsxRuntime>[0];
const trees = new Map<string, Tree>();

function treeOf(source: string): Tree {
  const cached = trees.get(source);
  if (cached) {
    trees.delete(source);
    trees.set(source, cached);
    return cached;
  }
  const tree = processor.runSync(processor.parse(source));
  trees.set(source, tree);
  if (trees.size > TREE_CACHE_SIZE) trees.delete(trees.keys().next().value!);
  return tree;
}

/**
 * Parses and highlights a block ahead of its first drawing, and builds that drawing too when
 * the labels and navigation it will be drawn with are given.
 */
export function prepareMarkdown(source: string, labels?: MarkdownLabels, onNavigate?: (path: string) => void): void {
  if (labels && onNavigate) drawingOf(source, componentsFor(labels, onNavigate));
  else treeOf(source);
}

interface HastNode {
  type: string;
  value?: string;
  tagName?: string;
  children?: HastNode[];
  position?: { end?: { offset?: number } };
}

// Elements whose own text a later plain character only lengthens.
const TEXT_HOLDERS = new Set(["p", "li", "td", "th", "h1", "h2", "h3", "h4", "h5", "h6"]);
// Last lines that more plain characters leave as they are: a line of text, a list item, heading
// or quote line whose text has begun, a table row. A line still waiting for its content (an
// empty list marker, "[x]:", "<di") may become something else once it comes.
const SETTLED_LINE =
  /^ {0,3}(?:(?!\d{1,9}[.)])[\p{L}\p{N}]|(?:[-+*]|\d{1,9}[.)]) +(?:\[[ xX]\] +)?[\p{L}\p{N}]|#{1,6} +[\p{L}\p{N}]|> ?[\p{L}\p{N}]|\|)/u;

/** The last text leaf of `node` with its parent, past whitespace between elements and empty cells. */
function lastText(node: HastNode): { leaf: HastNode; parent: HastNode } | null | undefined {
  const children = node.children ?? [];
  for (let i = children.length - 1; i >= 0; i--) {
    const child = children[i]!;
    if (child.type === "text") {
      if (!child.position && /^\s*$/.test(child.value ?? "")) continue;
      return { leaf: child, parent: node };
    }
    if (child.type !== "element") return null;
    if ((child.children ?? []).length === 0 && (child.tagName === "td" || child.tagName === "th")) continue;
    const found = lastText(child);
    if (found !== undefined) return found;
    return null;
  }
  return undefined;
}

/**
 * Where the drawing of `source` ends in a run of plain text that more plain characters would
 * only lengthen: that text as drawn (`value`, the last text of the drawing) and the spaces of
 * the source after it (`trail`). Null when the source ends in anything else (a link, emphasis,
 * code, a construct made of a later line).
 */
export function trailingText(source: string): { value: string; trail: string } | null {
  const blocks = markdownBlocks(source);
  const last = blocks[blocks.length - 1];
  if (last === undefined) return null;
  const found = lastText(treeOf(last) as unknown as HastNode);
  if (!found || found.parent.type !== "element" || !TEXT_HOLDERS.has(found.parent.tagName ?? "")) return null;
  const value = found.leaf.value ?? "";
  const end = found.leaf.position?.end?.offset;
  if (end === undefined || !/\S/.test(value)) return null;
  // Punctuation right after an address may yet join it ("http://a.it/x?" and then "y").
  const siblings = found.parent.children ?? [];
  const before = siblings[siblings.indexOf(found.leaf) - 1];
  if (before?.type === "element" && before.tagName === "a" && !/^\s/.test(value)) return null;
  const trail = last.slice(end);
  const line = last.slice(last.lastIndexOf("\n") + 1);
  if (!/^ *$/.test(trail) || !SETTLED_LINE.test(line) || last.includes("]:")) return null;
  // A table row goes on only inside a table.
  if (line.trimStart().startsWith("|") && found.parent.tagName !== "td" && found.parent.tagName !== "th") return null;
  return { value, trail };
}

// The element renderers of one pair of labels and navigation callback, kept while both live.
const componentSets = new WeakMap<(path: string) => void, WeakMap<MarkdownLabels, Components>>();

function componentsFor(labels: MarkdownLabels, onNavigate: (path: string) => void): Components {
  let byLabels = componentSets.get(onNavigate);
  if (!byLabels) componentSets.set(onNavigate, (byLabels = new WeakMap()));
  let components = byLabels.get(labels);
  if (!components) byLabels.set(labels, (components = makeComponents(labels, onNavigate)));
  return components;
}

// The drawings of the recent trees by element renderers: the finished answer shows the blocks
// its stream drew, and those prepared ahead, without building them again.
const drawings = new WeakMap<Tree, WeakMap<Components, ReactNode>>();

function drawingOf(source: string, components: Components): ReactNode {
  const tree = treeOf(source);
  let byComponents = drawings.get(tree);
  if (!byComponents) drawings.set(tree, (byComponents = new WeakMap()));
  let drawing = byComponents.get(components);
  if (drawing === undefined) {
    drawing = toJsxRuntime(tree, {
      Fragment,
      jsx,
      jsxs,
      components,
      ignoreInvalidStyle: true,
      passKeys: true,
      passNode: true,
    });
    byComponents.set(components, drawing);
  }
  return drawing;
}

const Block = memo(function Block({ source, components }: { source: string; components: Components }) {
  return drawingOf(source, components);
});

export const Markdown = memo(function Markdown({
  text,
  labels,
  onNavigate,
}: {
  text: string;
  labels: MarkdownLabels;
  onNavigate: (path: string) => void;
}) {
  const blocks = useMemo(() => markdownBlocks(text), [text]);
  const components = componentsFor(labels, onNavigate);
  return (
    <div className="ai-markdown">
      {blocks.map((source, i) => (
        <Block key={i} source={source} components={components} />
      ))}
    </div>
  );
});
