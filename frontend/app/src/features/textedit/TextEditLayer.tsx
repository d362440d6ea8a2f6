// Text-edit mode over one rendered page: the page's text blocks outlined, an editor opened on a
// block by a double click (or Enter or Space), and the fitted text sent to apply_text_edits,
// which rewrites the file; the page then renders afresh through the file version.
import "./textedit.css";
import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { useTranslation } from "react-i18next";
import { applyTextEdits, getTextBlocks, type TextBlock } from "../../bridge/commands";
import { useAppStore } from "../../state/appStore";
import { describeError } from "../../state/describeError";
import { isActionAvailable, runAction } from "../actions/registry";
import {
  blockBox,
  blurCommits,
  canvasMeasure,
  editorBox,
  fitTextSize,
  fontAppearance,
  isUnchanged,
  layoutEditText,
  normaliseEditText,
  overlayScale,
  type ScreenBox,
} from "./textFit";

export const ERROR_MS = 3500;

interface Props {
  path: string;
  pageIndex: number;
  fileVersion: number;
  /** The displayed page's size in points. */
  page: { width: number; height: number };
  /** The image layer's size in CSS pixels. */
  layer: { width: number; height: number };
}

interface Editor {
  block: TextBlock;
  value: string;
  box: ScreenBox;
}

/** The block, the fitted text and its size, as apply_text_edits takes one edit. */
export function buildEdit(block: TextBlock, value: string) {
  const measure = canvasMeasure();
  const text = normaliseEditText(value);
  const size = fitTextSize(text, block, measure);
  const wrapped = layoutEditText(text, Math.max(4, block.width), size, block.font_name, measure).lines.join("\n");
  return {
    x: block.x,
    y: block.y,
    width: block.width,
    height: block.height,
    original_text: block.text,
    new_text: wrapped,
    font_size: size,
    color: block.color || "#000000",
    bg_color: block.bg_color || "#ffffff",
  };
}

/** Selects the run of non-blank characters around the caret. */
function selectWord(area: HTMLTextAreaElement) {
  const v = area.value;
  let start = area.selectionStart;
  let end = start;
  while (start > 0 && !/\s/.test(v[start - 1]!)) start--;
  while (end < v.length && !/\s/.test(v[end]!)) end++;
  area.setSelectionRange(start, end);
}

/** Selects the caret's line. */
function selectLine(area: HTMLTextAreaElement) {
  const v = area.value;
  const at = area.selectionStart;
  const start = v.lastIndexOf("\n", at - 1) + 1;
  const next = v.indexOf("\n", at);
  area.setSelectionRange(start, next < 0 ? v.length : next);
}

/** Everything the overlay holds is dropped when path, page or file version change. */
export function TextEditLayer(props: Props) {
  const identity = JSON.stringify([props.path, props.pageIndex, props.fileVersion]);
  return <PageTextEditor key={identity} identity={identity} {...props} />;
}

function PageTextEditor({ identity, path, pageIndex, page, layer }: Props & { identity: string }) {
  const { t } = useTranslation();
  const [state, setState] = useState<{ identity: string; blocks: TextBlock[] } | null>(null);
  const [hovered, setHovered] = useState<number | null>(null);
  const [editor, setEditor] = useState<Editor | null>(null);
  const [error, setError] = useState<string | null>(null);
  const areaRef = useRef<HTMLTextAreaElement>(null);
  // The open editor as the event handlers last left it: a commit and a blur after it see it closed.
  const editorRef = useRef<Editor | null>(null);
  const show = (next: Editor | null) => {
    editorRef.current = next;
    setEditor(next);
  };

  useEffect(() => {
    let live = true;
    getTextBlocks({ path, pageIndex }).then(
      (blocks) => live && setState({ identity, blocks: Array.isArray(blocks) ? blocks : [] }),
      () => live && setState({ identity, blocks: [] }),
    );
    return () => {
      live = false;
    };
  }, [identity, path, pageIndex]);

  useEffect(() => {
    if (error === null) return;
    const timer = window.setTimeout(() => setError(null), ERROR_MS);
    return () => window.clearTimeout(timer);
  }, [error]);

  useEffect(() => {
    const area = areaRef.current;
    if (!editor || !area || document.activeElement === area) return;
    area.focus();
    area.select();
  }, [editor]);

  const scale = overlayScale(page, layer);

  const commit = useCallback(async () => {
    const open = editorRef.current;
    if (!open) return;
    show(null);
    if (isUnchanged(open.value, open.block.text)) return;
    try {
      await applyTextEdits({ path, pageIndex, edits: [buildEdit(open.block, open.value)] });
      useAppStore.getState().bumpFileVersion();
    } catch (e) {
      console.error("Text edit failed:", e);
      setError(t("text_edit.edit_failed", { error: describeError(e) }));
    }
  }, [path, pageIndex, t]);

  const open = (block: TextBlock) => {
    const box = editorBox(blockBox(block, scale), scale);
    show({ block, value: block.text, box });
  };

  if (state?.identity !== identity || page.width <= 0 || page.height <= 0) return null;
  const blocks = state.blocks;

  if (blocks.length === 0) {
    return (
      <div className="text-edit-layer">
        <div className="text-edit-notice" role="status">
          <p>{t("text_edit.no_editable_text")}</p>
          {/* Offered once the OCR tool exists. */}
          {isActionAvailable("ocr") && (
            <button type="button" onClick={() => runAction("ocr")}>
              {t("text_edit.run_ocr")}
            </button>
          )}
        </div>
      </div>
    );
  }

  const onEditorKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    e.stopPropagation();
    if (e.key === "Escape") {
      e.preventDefault();
      show(null);
    } else if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      void commit();
    }
  };
  const onEditorClick = (e: MouseEvent<HTMLTextAreaElement>) => {
    e.stopPropagation();
    if (e.detail === 2) {
      e.preventDefault();
      selectWord(e.currentTarget);
    } else if (e.detail >= 3) {
      e.preventDefault();
      selectLine(e.currentTarget);
    }
  };

  return (
    <div className="text-edit-layer">
      <div className="text-edit-hint" style={{ top: error ? 52 : 12 }}>
        {t("text_edit.mode_hint")}
      </div>
      {error && (
        <div className="text-edit-error" role="alert">
          {error}
        </div>
      )}
      {blocks.map((block, i) => {
        if (editor?.block === block) return null;
        const box = blockBox(block, scale);
        const look = fontAppearance(block.font_name);
        return (
          <div
            key={i}
            role="button"
            tabIndex={0}
            aria-label={t("text_edit.block_aria")}
            title={block.text}
            className={hovered === i ? "text-edit-block text-edit-block-hover" : "text-edit-block"}
            style={{ left: box.left, top: box.top, width: box.width, height: box.height }}
            onMouseEnter={() => setHovered(i)}
            onMouseLeave={() => setHovered((h) => (h === i ? null : h))}
            onClick={(e) => e.stopPropagation()}
            onMouseDown={(e) => e.stopPropagation()}
            onDoubleClick={(e) => {
              e.preventDefault();
              e.stopPropagation();
              open(block);
            }}
            onKeyDown={(e) => {
              if (e.key === "Enter" || e.key === " ") {
                e.preventDefault();
                e.stopPropagation();
                open(block);
              }
            }}
          >
            <span
              className="text-edit-block-text"
              style={{
                fontSize: Math.max(10, block.font_size * scale.zoom),
                lineHeight: `${Math.max(12, block.font_size * scale.zoom * 1.15)}px`,
                fontWeight: look.weight,
                fontStyle: look.style,
                fontFamily: look.family,
              }}
            >
              {block.text}
            </span>
          </div>
        );
      })}
      {editor && (
        <div
          className="text-edit-editor"
          style={{ left: editor.box.left, top: editor.box.top, width: editor.box.width }}
          onMouseDown={(e) => e.stopPropagation()}
          onClick={(e) => e.stopPropagation()}
        >
          <textarea
            ref={areaRef}
            aria-label={t("text_edit.editor_aria")}
            value={editor.value}
            spellCheck={false}
            style={{
              height: editor.box.height,
              minWidth: 160,
              minHeight: blockBox(editor.block, scale).height + 8,
              fontSize: editor.block.font_size * scale.zoom,
              lineHeight: `${Math.max(16, editor.block.font_size * scale.zoom * 1.2)}px`,
            }}
            onChange={(e) => show({ ...editor, value: e.target.value })}
            onKeyDown={onEditorKey}
            onKeyUp={(e) => e.stopPropagation()}
            onMouseDown={(e) => {
              e.stopPropagation();
              if (e.detail >= 2) e.preventDefault();
            }}
            onClick={onEditorClick}
            onBlur={() => {
              if (blurCommits(document.hasFocus())) void commit();
            }}
          />
          <div className="text-edit-editor-hint">{t("text_edit.editor_hint")}</div>
        </div>
      )}
    </div>
  );
}
