import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../../../bridge/fakeBridge";
import { useAppStore } from "../../../state/appStore";
import { decodeDataUrl, ink, installRealCanvas, type Pixels } from "../../../test/realCanvas";
import { useAnnotationStore } from "../../annotations/annotationStore";
import type { Annotation } from "../../annotations/model";
import { SignatureDialog } from "./SignatureDialog";
import { imageDataUrl, imageMediaType, renderTypedSignature, SURFACE } from "./signatureImage";

const PNG_BYTES = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13];
const JPEG_BYTES = [0xff, 0xd8, 0xff, 0xe0, 0, 16, 0x4a, 0x46];
const ascii = (text: string) => [...text].map((c) => c.charCodeAt(0));
const base64 = (bytes: number[]) => btoa(String.fromCharCode(...bytes));
const WEBP_BYTES = [...ascii("RIFF"), 8, 0, 0, 0, ...ascii("WEBPVP8 ")];

function signatures(): Annotation[] {
  return Object.values(useAnnotationStore.getState().annotations).filter((a) => a.type === "signature");
}

function openDialog(targetArea: Parameters<typeof SignatureDialog>[0]["targetArea"] = null) {
  const onClose = vi.fn();
  render(<SignatureDialog open onClose={onClose} targetArea={targetArea} />);
  return onClose;
}

const placeButton = () => screen.getByRole("button", { name: "Posiziona firma" });

/** The surface shown at half its buffer size, 200 x 60 px at (10, 20). */
function surface(): HTMLCanvasElement {
  const canvas = screen.getByTestId("signature-surface") as HTMLCanvasElement;
  canvas.getBoundingClientRect = () => ({
    left: 10,
    top: 20,
    width: 200,
    height: 60,
    right: 210,
    bottom: 80,
    x: 10,
    y: 20,
    toJSON: () => ({}),
  });
  return canvas;
}

/** A stroke through displayed points (client coordinates). */
function stroke(canvas: HTMLCanvasElement, points: [number, number][]) {
  const [first, ...rest] = points;
  fireEvent.pointerDown(canvas, { clientX: first![0], clientY: first![1], button: 0, pointerType: "mouse" });
  for (const [x, y] of rest) fireEvent.pointerMove(canvas, { clientX: x, clientY: y, pointerType: "mouse" });
  fireEvent.pointerUp(canvas, { clientX: rest.at(-1)![0], clientY: rest.at(-1)![1], pointerType: "mouse" });
}

function expectTransparentWithDarkInk(pixels: Pixels) {
  expect([pixels.width, pixels.height]).toEqual([SURFACE.width, SURFACE.height]);
  for (const [x, y] of [
    [0, 0],
    [399, 0],
    [0, 119],
    [399, 119],
    [200, 2],
  ] as const) {
    expect(pixels.at(x, y)[3], `alpha at ${x},${y}`).toBe(0);
  }
  const drawn = ink(pixels);
  expect(drawn.count).toBeGreaterThan(50);
  // Dark enough to read on a white page.
  expect(drawn.luminance).toBeLessThan(70);
  return drawn;
}

beforeEach(() => {
  installRealCanvas();
  useAnnotationStore.setState(useAnnotationStore.getInitialState(), true);
  useAnnotationStore.getState().setActiveFile("/docs/contract.pdf");
  useAnnotationStore.getState().setActiveTool("signature");
  useAppStore.setState({ ...useAppStore.getInitialState(), currentPage: 2 }, true);
});

describe("drawing", () => {
  it("places the stroke as dark ink on a transparent PNG at the default spot of the current page", async () => {
    const onClose = openDialog();
    expect(placeButton()).toBeDisabled();
    const canvas = surface();
    // Displayed (60, 50) to (160, 50) at half size: buffer x 100..300, y 60.
    stroke(canvas, [
      [60, 50],
      [110, 50],
      [160, 50],
    ]);
    expect(placeButton()).toBeEnabled();
    await userEvent.click(placeButton());

    const [placed] = signatures();
    expect(placed).toMatchObject({
      type: "signature",
      pageIndex: 2,
      x: 0.2,
      y: 0.8,
      width: 0.3,
      height: 0.1,
      color: "#ffffff",
      opacity: 1,
      signatureType: "draw",
    });
    expect(placed!.id).toMatch(/^ann_\d+_\d+$/);
    expect(placed!.signatureData).toMatch(/^data:image\/png;base64,/);
    const drawn = expectTransparentWithDarkInk(await decodeDataUrl(placed!.signatureData!));
    // The pointer was mapped from the displayed size to the buffer.
    expect(drawn.minX).toBeGreaterThanOrEqual(97);
    expect(drawn.maxX).toBeLessThanOrEqual(303);
    expect(drawn.minY).toBeGreaterThanOrEqual(57);
    expect(drawn.maxY).toBeLessThanOrEqual(63);
    expect(useAnnotationStore.getState().activeTool).toBe("select");
    expect(onClose).toHaveBeenCalledOnce();
  });

  it("lands exactly on the dragged area of its page, whatever page is current", async () => {
    openDialog({ x: 0.1, y: 0.25, width: 0.4, height: 0.05, pageIndex: 4 });
    stroke(surface(), [
      [20, 30],
      [90, 60],
    ]);
    await userEvent.click(placeButton());
    expect(signatures()).toEqual([
      expect.objectContaining({ pageIndex: 4, x: 0.1, y: 0.25, width: 0.4, height: 0.05 }),
    ]);
  });

  it("moving without a pressed button, or after the pointer left, draws nothing", async () => {
    openDialog();
    const canvas = surface();
    fireEvent.pointerMove(canvas, { clientX: 50, clientY: 40, pointerType: "mouse" });
    expect(placeButton()).toBeDisabled();
    fireEvent.pointerDown(canvas, { clientX: 20, clientY: 30, button: 0, pointerType: "mouse" });
    fireEvent.pointerLeave(canvas, { clientX: 5, clientY: 30 });
    fireEvent.pointerMove(canvas, { clientX: 200, clientY: 75, pointerType: "mouse" });
    await userEvent.click(placeButton());
    const drawn = ink(await decodeDataUrl(signatures()[0]!.signatureData!));
    // Only the dot where the stroke began (buffer 20, 20).
    expect(drawn.maxX).toBeLessThan(30);
    expect(drawn.maxY).toBeLessThan(30);
  });

  it("Cancella, and coming back from another tab, start over with a blank surface", async () => {
    openDialog();
    stroke(surface(), [
      [20, 30],
      [120, 60],
    ]);
    await userEvent.click(screen.getByRole("button", { name: "Cancella" }));
    expect(placeButton()).toBeDisabled();

    stroke(surface(), [
      [20, 30],
      [120, 60],
    ]);
    await userEvent.click(screen.getByRole("button", { name: "Scrivi" }));
    await userEvent.click(screen.getByRole("button", { name: "Disegna" }));
    expect(placeButton()).toBeDisabled();
    const blank = ink(await decodeDataUrl(surface().toDataURL()));
    expect(blank.count).toBe(0);
  });

  it("Annulla closes without adding anything", async () => {
    const onClose = openDialog();
    stroke(surface(), [
      [20, 30],
      [120, 60],
    ]);
    await userEvent.click(screen.getByRole("button", { name: "Annulla" }));
    expect(onClose).toHaveBeenCalledOnce();
    expect(signatures()).toEqual([]);
    expect(useAnnotationStore.getState().activeTool).toBe("signature");
  });
});

describe("typing", () => {
  it("a name of blanks keeps placing disabled and the font buttons show the sample", async () => {
    openDialog();
    await userEvent.click(screen.getByRole("button", { name: "Scrivi" }));
    await userEvent.type(screen.getByRole("textbox", { name: "Nome da usare per la firma" }), "   ");
    expect(placeButton()).toBeDisabled();
    expect(screen.getAllByRole("button", { name: "Firma" })).toHaveLength(4);
  });

  it("renders the name in the chosen font as dark ink on a transparent PNG", async () => {
    openDialog({ x: 0.5, y: 0.5, width: 0.3, height: 0.1, pageIndex: 0 });
    await userEvent.click(screen.getByRole("button", { name: "Scrivi" }));
    await userEvent.type(screen.getByRole("textbox", { name: "Nome da usare per la firma" }), "Mario Rossi");
    const fonts = screen.getAllByRole("button", { name: "Mario Rossi" });
    expect(fonts.map((b) => b.style.fontFamily.replaceAll('"', "'"))).toEqual([
      "'Dancing Script', cursive",
      "'Caveat', cursive",
      "'Great Vibes', cursive",
      "serif",
    ]);
    expect(fonts[0]).toHaveAttribute("aria-pressed", "true");
    await userEvent.click(fonts[2]!);
    expect(fonts[2]).toHaveAttribute("aria-pressed", "true");
    await userEvent.click(placeButton());

    const [placed] = signatures();
    expect(placed).toMatchObject({ signatureType: "type", pageIndex: 0, x: 0.5 });
    const drawn = expectTransparentWithDarkInk(await decodeDataUrl(placed!.signatureData!));
    expect(drawn.minX).toBeGreaterThanOrEqual(14);
    expect(drawn.minX).toBeLessThan(40);
    // Centred on y 60.
    expect(Math.abs((drawn.minY + drawn.maxY) / 2 - 60)).toBeLessThan(14);
    // The chosen face, not the first or the generic one.
    expect(placed!.signatureData).not.toBe(renderTypedSignature("Mario Rossi", "'Dancing Script', cursive"));
    expect(placed!.signatureData).not.toBe(renderTypedSignature("Mario Rossi", "serif"));
    expect(placed!.signatureData).toBe(renderTypedSignature("Mario Rossi", "'Great Vibes', cursive"));
  });

  it("a name too long for the surface is cut at the right edge", async () => {
    const drawn = ink(await decodeDataUrl(renderTypedSignature("Bartolomeo Massimiliano Scaramuccia", "serif")!));
    expect(drawn.maxX).toBe(SURFACE.width - 1);
  });

  it("switching tabs keeps the typed name", async () => {
    openDialog();
    await userEvent.click(screen.getByRole("button", { name: "Scrivi" }));
    await userEvent.type(screen.getByRole("textbox"), "Anna");
    await userEvent.click(screen.getByRole("button", { name: "Carica" }));
    await userEvent.click(screen.getByRole("button", { name: "Scrivi" }));
    expect(screen.getByRole("textbox")).toHaveValue("Anna");
    expect(placeButton()).toBeEnabled();
  });
});

describe("uploading", () => {
  it.each([
    ["/home/u/photo.JPG", "image/jpeg", JPEG_BYTES],
    ["/home/u/sign.jpeg", "image/jpeg", JPEG_BYTES],
    ["/home/u/sign.webp", "image/webp", WEBP_BYTES],
    ["/home/u/firma.png", "image/png", PNG_BYTES],
  ])("%s becomes a data URL of type %s and is placed unchanged", async (path, type, bytes) => {
    const bridge = installFakeBridge({
      "plugin:dialog|open": () => path,
      "plugin:fs|read_file": () => bytes,
    });
    openDialog();
    await userEvent.click(screen.getByRole("button", { name: "Carica" }));
    expect(placeButton()).toBeDisabled();
    await userEvent.click(screen.getByRole("button", { name: "Clicca per caricare un'immagine" }));
    const expected = `data:${type};base64,${base64(bytes)}`;
    expect(await screen.findByRole("img", { name: "Firma" })).toHaveAttribute("src", expected);
    expect(bridge.callsOf("plugin:dialog|open")).toEqual([
      { options: { multiple: false, filters: [{ name: "Images", extensions: ["png", "jpg", "jpeg", "webp"] }] } },
    ]);
    expect(bridge.callsOf("plugin:fs|read_file")).toEqual([{ path }]);
    await userEvent.click(placeButton());
    expect(signatures()).toEqual([expect.objectContaining({ signatureType: "upload", signatureData: expected })]);
  });

  it("refuses a file that is not an image, with a message, and keeps placing disabled", async () => {
    installFakeBridge({
      "plugin:dialog|open": () => "/home/u/notes.png",
      "plugin:fs|read_file": () => ascii("just some text\n"),
    });
    openDialog();
    await userEvent.click(screen.getByRole("button", { name: "Carica" }));
    await userEvent.click(screen.getByRole("button", { name: "Clicca per caricare un'immagine" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Il file scelto non è un'immagine PNG, JPEG o WebP.");
    expect(screen.queryByRole("img")).toBeNull();
    expect(placeButton()).toBeDisabled();
  });

  it("shows a read failure, and a cancelled pick changes nothing", async () => {
    const bridge = installFakeBridge({
      "plugin:dialog|open": () => "/home/u/firma.png",
      "plugin:fs|read_file": () => Promise.reject({ kind: "io", code: "io", message: "permission denied" }),
    });
    openDialog();
    await userEvent.click(screen.getByRole("button", { name: "Carica" }));
    await userEvent.click(screen.getByRole("button", { name: "Clicca per caricare un'immagine" }));
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).not.toBe("");

    bridge.handle("plugin:dialog|open", () => null);
    await userEvent.click(screen.getByRole("button", { name: "Clicca per caricare un'immagine" }));
    expect(bridge.callsOf("plugin:fs|read_file")).toHaveLength(1);
    expect(placeButton()).toBeDisabled();
  });

  it("shows the loading state while the file is read, and Cambia immagine drops the image", async () => {
    let release: (bytes: number[]) => void = () => {};
    installFakeBridge({
      "plugin:dialog|open": () => "/home/u/firma.png",
      "plugin:fs|read_file": () => new Promise<number[]>((resolve) => (release = resolve)),
    });
    openDialog();
    await userEvent.click(screen.getByRole("button", { name: "Carica" }));
    await userEvent.click(screen.getByRole("button", { name: "Clicca per caricare un'immagine" }));
    const busy = await screen.findByRole("button", { name: "Caricamento..." });
    expect(busy).toBeDisabled();
    await act(async () => release(PNG_BYTES));
    await userEvent.click(await screen.findByRole("button", { name: "Cambia immagine" }));
    await waitFor(() => expect(screen.queryByRole("img")).toBeNull());
    expect(placeButton()).toBeDisabled();
  });
});

describe("image helpers", () => {
  it.each([
    ["a.PNG", "image/png"],
    ["dir.v2/a.JpEg", "image/jpeg"],
    ["a.gif", null],
    ["a", null],
    ["dir.png/a", null],
  ])("the media type of %s is %s", (path, type) => {
    expect(imageMediaType(path)).toBe(type);
  });

  it("a file named as an image but holding something else gives no data URL", () => {
    expect(imageDataUrl("x.jpg", Uint8Array.from(PNG_BYTES))).toMatch(/^data:image\/jpeg;base64,/);
    expect(imageDataUrl("x.jpg", new Uint8Array([1, 2, 3, 4]))).toBeNull();
    expect(imageDataUrl("x.txt", Uint8Array.from(PNG_BYTES))).toBeNull();
  });
});
