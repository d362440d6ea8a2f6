// The search bar above the viewer: the query field with its three modes, the hit counter and
// status, stepping through the hits, and the list of hits with the matched part marked.
import "./search.css";
import { ChevronDown, ChevronUp, Search, WholeWord, X } from "lucide-react";
import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";
import { IconButton } from "../../components/IconButton";
import { searchPdf, type SearchHit } from "../../bridge/commands";
import { useAppStore, type AppStoreHook } from "../../state/appStore";
import { SearchScheduler, stepIndex } from "./searchScheduler";
import { snippetLine } from "./snippetMarks";

export const SEARCH_SLIDE_MS = 150;

const MODES = [
  { mode: "contains", label: "search.mode_contains", text: ".*" },
  { mode: "whole-word", label: "search.mode_whole_word", text: null },
  { mode: "regex", label: "search.mode_regex", text: "(.)" },
] as const;

function Snippet({ hit }: { hit: SearchHit }) {
  const { before, match, after } = snippetLine(hit.snippet, hit.match_start, hit.match_len);
  return (
    <span className="min-w-0 truncate">
      {before}
      {match && <mark className="search-mark">{match}</mark>}
      {after}
    </span>
  );
}

function useScheduler(store: AppStoreHook): SearchScheduler {
  const scheduler = useMemo(
    () =>
      new SearchScheduler({
        read: () => {
          const s = store.getState();
          return { open: s.searchOpen, path: s.currentFile, query: s.searchQuery, mode: s.searchMode };
        },
        search: (path, query, mode) => searchPdf({ path, query, mode }),
        setResults: (hits) => store.getState().setSearchResults(hits),
        goToPage: (page) => store.getState().setCurrentPage(page),
      }),
    [store],
  );
  useEffect(() => () => scheduler.dispose(), [scheduler]);
  return scheduler;
}

export function SearchBar({ store = useAppStore }: { store?: AppStoreHook }) {
  const { t } = useTranslation();
  const open = store((s) => s.searchOpen);
  const path = store((s) => s.currentFile);
  const query = store((s) => s.searchQuery);
  const mode = store((s) => s.searchMode);
  const hits = store((s) => s.searchResults as SearchHit[]);
  const index = store((s) => s.searchResultIndex);
  const scheduler = useScheduler(store);
  const [composing, setComposing] = useState(false);
  // Still drawn while sliding out after a close.
  const [lingering, setLingering] = useState(open);
  if (open && !lingering) setLingering(true);
  const field = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const status = useSyncExternalStore(
    (listener) => scheduler.subscribe(listener),
    () => scheduler.status(),
  );

  // Every change of what is searched reschedules the search.
  useEffect(() => {
    scheduler.setComposing(composing);
    scheduler.schedule();
  }, [scheduler, open, path, query, mode, composing]);

  // In at once (the field takes the focus on the next frame); out after the slide.
  useEffect(() => {
    if (open) {
      const frame = requestAnimationFrame(() => field.current?.focus());
      return () => cancelAnimationFrame(frame);
    }
    const timer = setTimeout(() => setLingering(false), SEARCH_SLIDE_MS);
    return () => clearTimeout(timer);
  }, [open]);

  useEffect(() => {
    list.current?.querySelector('[aria-current="true"]')?.scrollIntoView?.({ block: "nearest" });
  }, [index, hits]);

  if (!open && !lingering) return null;

  const s = () => store.getState();
  const select = (i: number) => {
    const hit = hits[i];
    if (!hit) return;
    s().setSearchResultIndex(i);
    s().setCurrentPage(hit.page_index);
  };
  const step = (delta: 1 | -1) => {
    if (hits.length > 0) select(stepIndex(index, hits.length, delta));
  };
  const close = () => {
    scheduler.cancel();
    if (s().searchOpen) s().toggleSearch();
  };

  const onKeyDown = (e: React.KeyboardEvent<HTMLInputElement>) => {
    if (composing || e.nativeEvent.isComposing || e.keyCode === 229) return;
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      close();
    } else if (e.key === "Enter") {
      e.preventDefault();
      if (scheduler.enterWhilePending()) return;
      step(e.shiftKey ? -1 : 1);
    }
  };

  const statusText =
    status === "pending"
      ? t("common.loading")
      : status === "error"
        ? t("common.error")
        : status === "complete" && hits.length === 0
          ? t("search.no_results")
          : null;

  return (
    <div className={open ? "search-panel search-panel-open" : "search-panel search-panel-closing"}>
      <div className="flex h-10 items-center gap-1.5 px-3" role="search">
        <Search size={15} className="shrink-0 text-muted-foreground" aria-hidden="true" />
        <input
          ref={field}
          type="text"
          value={query}
          placeholder={t("search.placeholder")}
          aria-label={t("search.placeholder")}
          spellCheck={false}
          onChange={(e) => {
            scheduler.cancel();
            s().setSearchQuery(e.target.value);
          }}
          onCompositionStart={() => setComposing(true)}
          onCompositionEnd={(e) => {
            s().setSearchQuery(e.currentTarget.value);
            setComposing(false);
          }}
          onKeyDown={onKeyDown}
          className="selectable h-7 min-w-0 flex-1 rounded-md border border-input bg-background px-2 text-xs outline-none focus:border-ring"
        />
        {query !== "" && (
          <IconButton
            look="toolbar"
            label={t("search.clear_search")}
            onClick={() => {
              scheduler.cancel();
              s().setSearchQuery("");
              field.current?.focus();
            }}
          >
            <X size={14} aria-hidden="true" />
          </IconButton>
        )}
        <div className="flex items-center rounded-md bg-secondary/60 p-0.5">
          {MODES.map((m) => (
            <IconButton
              key={m.mode}
              look="segment"
              label={t(m.label)}
              pressed={mode === m.mode}
              onClick={() => {
                if (mode === m.mode) return;
                scheduler.cancel();
                s().setSearchMode(m.mode);
              }}
            >
              {m.text === null ? (
                <WholeWord size={14} aria-hidden="true" />
              ) : (
                <span className="font-mono text-[11px]" aria-hidden="true">
                  {m.text}
                </span>
              )}
            </IconButton>
          ))}
        </div>
        {hits.length > 0 && (
          <span className="shrink-0 text-xs text-muted-foreground tabular-nums" data-search-counter="">
            {index + 1} / {hits.length}
          </span>
        )}
        {statusText && (
          <span className="shrink-0 text-xs text-muted-foreground" role="status">
            {statusText}
          </span>
        )}
        <IconButton
          look="toolbar"
          label={t("search.prev_result")}
          disabled={hits.length === 0}
          onClick={() => step(-1)}
        >
          <ChevronUp size={15} aria-hidden="true" />
        </IconButton>
        <IconButton look="toolbar" label={t("search.next_result")} disabled={hits.length === 0} onClick={() => step(1)}>
          <ChevronDown size={15} aria-hidden="true" />
        </IconButton>
        <IconButton look="toolbar" label={t("search.close_search")} onClick={close}>
          <X size={15} aria-hidden="true" />
        </IconButton>
      </div>
      {hits.length > 0 && (
        <ul ref={list} className="search-hit-list" aria-label={t("search.placeholder")}>
          {hits.map((hit, i) => (
            <li key={i}>
              <button
                type="button"
                aria-current={i === index ? "true" : undefined}
                onClick={() => select(i)}
                className="flex w-full items-center gap-2 px-3 py-0.5 text-left text-xs hover:bg-secondary aria-[current=true]:bg-secondary"
              >
                <span className="shrink-0 text-muted-foreground tabular-nums">p. {hit.page_index + 1}</span>
                <Snippet hit={hit} />
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
