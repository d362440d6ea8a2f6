// The hand-written signature: drawn with the pointer, typed in a handwriting font or loaded from
// an image file, and placed on a page as a `signature` annotation (on the area dragged on the
// page, or at a default spot of the current page). It writes no file: the save bakes it in.
import { ImageUp, PenLine, Trash2, Type } from "lucide-react";
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { useTranslation } from "react-i18next";
import { readFileBytes } from "../../../bridge/fileBytes";
import { openDialog } from "../../../bridge/plugins";
import { primaryButton, secondaryButton } from "../../../components/tools/DialogActions";
import { ErrorNote, Spinner } from "../../../components/tools/notes";
import { ToolDialog } from "../../../components/tools/ToolDialog";
import { useAppStore } from "../../../state/appStore";
import { describeError } from "../../../state/describeError";
import { useAnnotationStore, type SignatureArea } from "../../annotations/annotationStore";
import { createAnnotation } from "../../annotations/model";
import {
  IMAGE_FILTER,
  SIGNATURE_FONTS,
  SURFACE,
  imageDataUrl,
  loadSignatureFont,
  preparePen,
  renderTypedSignature,
  toSurfacePoint,
} from "./signatureImage";

type Tab = "draw" | "type" | "upload";

/** Where a signature goes when the dialog was opened without a dragged area. */
export const DEFAULT_SIGNATURE_BOX = { x: 0.2, y: 0.8, width: 0.3, height: 0.1 } as const;

const TABS: { id: Tab; label: string; Icon: typeof PenLine }[] = [
  { id: "draw", label: "tools_dialog.signature.tab_draw", Icon: PenLine },
  { id: "type", label: "tools_dialog.signature.tab_type", Icon: Type },
  { id: "upload", label: "tools_dialog.signature.tab_upload", Icon: ImageUp },
];

/** The drawing surface: a fresh blank canvas each time it is shown. */
function DrawSurface({
  onInk,
  canvasRef,
}: {
  onInk: (ink: boolean) => void;
  canvasRef: React.RefObject<HTMLCanvasElement | null>;
}) {
  const { t } = useTranslation();
  const stroking = useRef(false);

  const context = () => {
    const ctx = canvasRef.current?.getContext("2d") ?? null;
    if (ctx) preparePen(ctx);
    return ctx;
  };
  const point = (e: ReactPointerEvent<HTMLCanvasElement>) =>
    toSurfacePoint(e.clientX, e.clientY, e.currentTarget.getBoundingClientRect());

  const start = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    if (e.button !== 0) return;
    const ctx = context();
    if (!ctx) return;
    e.preventDefault();
    const p = point(e);
    ctx.beginPath();
    ctx.moveTo(p.x, p.y);
    // A dot where the pen touched without moving.
    ctx.lineTo(p.x + 0.01, p.y);
    ctx.stroke();
    stroking.current = true;
    onInk(true);
  };
  const move = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    if (!stroking.current) return;
    const ctx = context();
    if (!ctx) return;
    const p = point(e);
    ctx.lineTo(p.x, p.y);
    ctx.stroke();
  };
  const end = () => {
    stroking.current = false;
  };

  return (
    <div className="space-y-2">
      <div className="relative overflow-hidden rounded-md border border-border bg-white">
        <canvas
          ref={canvasRef}
          width={SURFACE.width}
          height={SURFACE.height}
          aria-label={t("tools_dialog.signature.draw_aria")}
          data-testid="signature-surface"
          className="block aspect-[400/120] w-full cursor-crosshair touch-none"
          onPointerDown={start}
          onPointerMove={move}
          onPointerUp={end}
          onPointerLeave={end}
          onPointerCancel={end}
        />
        <div
          aria-hidden="true"
          className="pointer-events-none absolute inset-x-4 bottom-[30%] border-t border-dashed border-slate-400"
        />
      </div>
      <div className="flex justify-end">
        <button
          type="button"
          className={secondaryButton}
          onClick={() => {
            const canvas = canvasRef.current;
            canvas?.getContext("2d")?.clearRect(0, 0, canvas.width, canvas.height);
            onInk(false);
          }}
        >
          <Trash2 size={14} aria-hidden="true" />
          {t("tools_dialog.signature.clear")}
        </button>
      </div>
    </div>
  );
}

function TypePane({
  name,
  onName,
  font,
  onFont,
}: {
  name: string;
  onName: (name: string) => void;
  font: number;
  onFont: (index: number) => void;
}) {
  const { t } = useTranslation();
  const sample = name.trim() === "" ? t("tools_dialog.signature.sample") : name;
  return (
    <div className="space-y-3">
      <input
        type="text"
        value={name}
        placeholder={t("tools_dialog.signature.name_placeholder")}
        aria-label={t("tools_dialog.signature.name_aria")}
        onChange={(e) => onName(e.target.value)}
        className="selectable h-8 w-full rounded-md border border-input bg-background px-2.5 text-[13px] outline-none focus:border-ring"
      />
      <div className="grid grid-cols-2 gap-2">
        {SIGNATURE_FONTS.map((family, index) => (
          <button
            key={family}
            type="button"
            aria-pressed={font === index}
            onClick={() => onFont(index)}
            style={{ fontFamily: family }}
            className="h-14 truncate rounded-md border border-border bg-white px-3 text-2xl text-[#14213d] hover:border-ring aria-pressed:border-primary aria-pressed:ring-2 aria-pressed:ring-primary"
          >
            {sample}
          </button>
        ))}
      </div>
    </div>
  );
}

function UploadPane({
  image,
  reading,
  error,
  onPick,
  onDrop,
}: {
  image: string | null;
  reading: boolean;
  error: string | null;
  onPick: () => void;
  onDrop: () => void;
}) {
  const { t } = useTranslation();
  return (
    <div className="space-y-2">
      {image ? (
        <div className="flex flex-col items-center gap-2">
          <div className="rounded-md border border-border bg-white p-2">
            <img src={image} alt={t("tools_dialog.signature.image_alt")} className="max-h-24 w-auto object-contain" />
          </div>
          <button type="button" className={secondaryButton} onClick={onDrop}>
            {t("tools_dialog.signature.change_image")}
          </button>
        </div>
      ) : (
        <button
          type="button"
          disabled={reading}
          onClick={onPick}
          className="flex h-[140px] w-full flex-col items-center justify-center gap-2 rounded-md border-2 border-dashed border-border text-xs text-muted-foreground hover:border-ring hover:text-foreground disabled:pointer-events-none disabled:opacity-60"
        >
          {reading ? <Spinner size={20} /> : <ImageUp size={20} aria-hidden="true" />}
          {reading ? t("common.loading") : t("tools_dialog.signature.upload_prompt")}
        </button>
      )}
      <ErrorNote text={error} />
    </div>
  );
}

/** Created at each opening (the host mounts it only while open), so every opening starts fresh. */
export function SignatureDialog({
  open,
  onClose,
  targetArea,
}: {
  open: boolean;
  onClose: () => void;
  targetArea: SignatureArea | null;
}) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<Tab>("draw");
  const [hasInk, setHasInk] = useState(false);
  const [name, setName] = useState("");
  const [font, setFont] = useState(0);
  const [image, setImage] = useState<string | null>(null);
  const [reading, setReading] = useState(false);
  const [uploadError, setUploadError] = useState<string | null>(null);
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  // The surface is new each time the draw tab is shown, so the drawing starts over.
  const showTab = (next: Tab) => {
    if (next === tab) return;
    if (next === "draw") setHasInk(false);
    setTab(next);
  };

  const pickImage = async () => {
    let picked: string | string[] | null;
    try {
      picked = await openDialog({ multiple: false, filters: [IMAGE_FILTER] });
    } catch (e) {
      setUploadError(describeError(e));
      return;
    }
    const path = Array.isArray(picked) ? picked[0] : picked;
    if (typeof path !== "string" || path === "") return;
    setUploadError(null);
    setReading(true);
    try {
      const bytes = await readFileBytes(path);
      if (!alive.current) return;
      const url = imageDataUrl(path, bytes);
      if (url) setImage(url);
      else setUploadError(t("tools_dialog.signature.not_an_image"));
    } catch (e) {
      if (alive.current) setUploadError(describeError(e));
    } finally {
      if (alive.current) setReading(false);
    }
  };

  const canPlace =
    (tab === "draw" && hasInk) || (tab === "type" && name.trim() !== "") || (tab === "upload" && image !== null);

  const place = async () => {
    let data: string | null;
    if (tab === "draw") data = hasInk ? (canvasRef.current?.toDataURL("image/png") ?? null) : null;
    else if (tab === "type") {
      const family = SIGNATURE_FONTS[font] ?? SIGNATURE_FONTS[0];
      await loadSignatureFont(family);
      data = renderTypedSignature(name, family);
    } else data = image;
    if (!data || !alive.current) return;
    const area = targetArea ?? { ...DEFAULT_SIGNATURE_BOX, pageIndex: useAppStore.getState().currentPage };
    const store = useAnnotationStore.getState();
    const record = createAnnotation(
      "signature",
      { pageIndex: area.pageIndex, box: { x: area.x, y: area.y, width: area.width, height: area.height } },
      store,
      { color: "#ffffff", opacity: 1, signatureData: data, signatureType: tab },
    );
    store.addAnnotation(record);
    store.setActiveTool("select");
    onClose();
  };

  return (
    <ToolDialog
      open={open}
      onRequestClose={onClose}
      title={t("tools_dialog.signature.title")}
      icon={<PenLine size={16} aria-hidden="true" />}
      width="max-w-[30rem]"
      footer={
        <>
          <button type="button" className={secondaryButton} onClick={onClose}>
            {t("tools_dialog.common.cancel")}
          </button>
          <button type="button" className={primaryButton} disabled={!canPlace} onClick={() => void place()}>
            <PenLine size={14} aria-hidden="true" />
            {t("tools_dialog.signature.submit")}
          </button>
        </>
      }
    >
      <div className="flex gap-1 rounded-md bg-muted p-1" role="group">
        {TABS.map(({ id, label, Icon }) => (
          <button
            key={id}
            type="button"
            aria-pressed={tab === id}
            onClick={() => showTab(id)}
            className="flex h-7 flex-1 items-center justify-center gap-1.5 rounded text-xs text-muted-foreground hover:text-foreground aria-pressed:bg-background aria-pressed:text-foreground aria-pressed:shadow-sm"
          >
            <Icon size={14} aria-hidden="true" />
            {t(label)}
          </button>
        ))}
      </div>
      <div className="min-h-[140px]">
        {tab === "draw" && <DrawSurface key="draw" canvasRef={canvasRef} onInk={setHasInk} />}
        {tab === "type" && <TypePane name={name} onName={setName} font={font} onFont={setFont} />}
        {tab === "upload" && (
          <UploadPane
            image={image}
            reading={reading}
            error={uploadError}
            onPick={() => void pickImage()}
            onDrop={() => setImage(null)}
          />
        )}
      </div>
    </ToolDialog>
  );
}
