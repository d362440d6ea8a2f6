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

/** Parses and highlights a block ahead of its first drawing. */
export function prepareMarkdown(source: string): void {
  treeOf(source);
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

const Block = memo(function Block({ source, components }: { source: string; components: Components }) {
  return toJsxRuntime(treeOf(source), {
    Fragment,
    jsx,
    jsxs,
    components,
    ignoreInvalidStyle: true,
    passKeys: true,
    passNode: true,
  });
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
