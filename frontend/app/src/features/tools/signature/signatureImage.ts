// The pictures of a hand-written signature: the drawing surface's size and pen, the typed name
// rendered in a handwriting font, and a picked image file turned into a data URL. Every picture
// is dark ink on a transparent background, so it reads on the white pages it is placed on.
import "./signatureFonts.css";

export const SURFACE = { width: 400, height: 120 } as const;

/** The pen of drawn and typed signatures: a blue-black that prints as ink does. */
export const INK_COLOR = "#14213d";
export const PEN_WIDTH = 2.5;
const TYPED_SIZE_PX = 48;
const TYPED_LEFT = 16;

/** The handwriting families of the typed signature, in the order of its buttons. */
export const SIGNATURE_FONTS = [
  "'Dancing Script', cursive",
  "'Caveat', cursive",
  "'Great Vibes', cursive",
  "serif",
] as const;

/** A pointer position over the displayed surface, in the surface's 400 x 120 buffer. */
export function toSurfacePoint(
  clientX: number,
  clientY: number,
  box: { left: number; top: number; width: number; height: number },
): { x: number; y: number } {
  const width = box.width > 0 ? box.width : SURFACE.width;
  const height = box.height > 0 ? box.height : SURFACE.height;
  return {
    x: ((clientX - box.left) * SURFACE.width) / width,
    y: ((clientY - box.top) * SURFACE.height) / height,
  };
}

/** Sets the pen on a 2D context of the drawing surface. */
export function preparePen(ctx: CanvasRenderingContext2D): void {
  ctx.strokeStyle = INK_COLOR;
  ctx.lineWidth = PEN_WIDTH;
  ctx.lineCap = "round";
  ctx.lineJoin = "round";
}

/** Waits (briefly) for the handwriting face so the first rendering does not fall back. */
export async function loadSignatureFont(family: string): Promise<void> {
  const fonts = typeof document !== "undefined" ? document.fonts : undefined;
  if (!fonts || typeof fonts.load !== "function") return;
  try {
    await Promise.race([fonts.load(`${TYPED_SIZE_PX}px ${family}`), new Promise((r) => setTimeout(r, 1500))]);
  } catch {
    // A face that does not load leaves the generic family, which still draws.
  }
}

/**
 * The typed name as a PNG data URL: 48 px in the chosen family, vertically centred, from x 16,
 * cut at the right edge. Null for a name of blanks or when the page cannot draw.
 */
export function renderTypedSignature(name: string, family: string): string | null {
  const text = name.trim();
  if (text === "") return null;
  const canvas = document.createElement("canvas");
  canvas.width = SURFACE.width;
  canvas.height = SURFACE.height;
  const ctx = canvas.getContext("2d");
  if (!ctx) return null;
  ctx.clearRect(0, 0, SURFACE.width, SURFACE.height);
  ctx.fillStyle = INK_COLOR;
  ctx.font = `${TYPED_SIZE_PX}px ${family}`;
  ctx.textBaseline = "middle";
  ctx.fillText(text, TYPED_LEFT, SURFACE.height / 2);
  return canvas.toDataURL("image/png");
}

export const IMAGE_FILTER = { name: "Images", extensions: ["png", "jpg", "jpeg", "webp"] };

/** The media type a picked image is sent as, from its extension; null for other files. */
export function imageMediaType(path: string): string | null {
  const dot = path.lastIndexOf(".");
  const slash = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  if (dot <= slash + 1) return null;
  const extension = path.slice(dot + 1).toLowerCase();
  if (extension === "jpg" || extension === "jpeg") return "image/jpeg";
  if (extension === "png" || extension === "webp") return `image/${extension}`;
  return null;
}

/** Whether the bytes begin as a PNG, JPEG or WebP file does. */
export function looksLikeImage(bytes: Uint8Array): boolean {
  const starts = (sig: number[], at = 0) => sig.every((b, i) => bytes[at + i] === b);
  const ascii = (text: string) => [...text].map((c) => c.charCodeAt(0));
  return (
    starts([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]) ||
    starts([0xff, 0xd8, 0xff]) ||
    (starts(ascii("RIFF")) && starts(ascii("WEBP"), 8))
  );
}

/** Standard Base64 of the bytes, in chunks so a large image does not overflow the call stack. */
export function toBase64(bytes: Uint8Array): string {
  let binary = "";
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    binary += String.fromCharCode(...bytes.subarray(i, i + chunk));
  }
  return btoa(binary);
}

/** The data URL of a picked image file, or null when the file is not a PNG, JPEG or WebP image. */
export function imageDataUrl(path: string, bytes: Uint8Array): string | null {
  const type = imageMediaType(path);
  if (!type || !looksLikeImage(bytes)) return null;
  return `data:${type};base64,${toBase64(bytes)}`;
}
