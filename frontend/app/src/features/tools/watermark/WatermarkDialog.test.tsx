import * as Tooltip from "@radix-ui/react-tooltip";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { resetStoreWithTabs } from "../../../test/testStore";
import { dispatchMenuCommand } from "../catalogue";
import { ToolDialogHost } from "../ToolDialogHost";
import {
  bytesToBase64,
  hasWatermark,
  initialWatermarkInputs,
  percentToFraction,
  previewColor,
  previewFontSize,
  WATERMARK_FONTS,
  watermarkArgs,
  watermarkFont,
} from "./watermark";

describe("watermark arguments", () => {
  const start = initialWatermarkInputs("BOZZA");

  it("text mode sends the text as typed with its font and rotation, and no image or scale", () => {
    const inputs = { ...start, text: "  RISERVATO  ", font: "Courier-Bold", image: "QUJD", imageRotation: 30 };
    expect(watermarkArgs(inputs, "/d/a.pdf", "/d/a_filigrana.pdf")).toEqual({
      path: "/d/a.pdf",
      outputPath: "/d/a_filigrana.pdf",
      watermarkText: "  RISERVATO  ",
      watermarkImage: null,
      fontSize: 48,
      opacity: 0.3,
      rotation: -45,
      color: "#888888",
      position: "center",
      fontFamily: "Courier-Bold",
      scale: null,
    });
  });

  it("image mode sends the image, its scale and rotation, Helvetica and no text", () => {
    const inputs = {
      ...start,
      mode: "image" as const,
      image: "iVBORw0=",
      imageScale: percentToFraction(200),
      imageRotation: 15,
      opacity: percentToFraction(10),
      font: "Impact",
      position: "bottom-right" as const,
    };
    expect(watermarkArgs(inputs, "/d/a.pdf", "/o.pdf")).toMatchObject({
      watermarkText: null,
      watermarkImage: "iVBORw0=",
      rotation: 15,
      fontFamily: "Helvetica",
      scale: 2,
      opacity: 0.1,
      position: "bottom-right",
    });
  });

  it.each([
    ["text", "BOZZA", null, true],
    ["text", "   ", null, false],
    ["text", "", "QUJD", false],
    ["image", "BOZZA", null, false],
    ["image", "", "QUJD", true],
  ] as const)("mode %s, text %j, image %j: a watermark is %s", (mode, text, image, expected) => {
    expect(hasWatermark({ ...start, mode, text, image })).toBe(expected);
  });

  it("the preview's size, colour and fonts follow the rules", () => {
    expect([previewFontSize(120), previewFontSize(12)]).toEqual([36, 10]);
    expect(previewFontSize(48)).toBeCloseTo(16.8);
    expect(previewColor("#888888", 0.3)).toBe("rgba(136, 136, 136, 0.3)");
    expect(WATERMARK_FONTS).toHaveLength(29);
    expect(WATERMARK_FONTS.slice(0, 12).map((f) => f.value)).toEqual([
      "Helvetica",
      "Helvetica-Bold",
      "Helvetica-Oblique",
      "Helvetica-BoldOblique",
      "Times-Roman",
      "Times-Bold",
      "Times-Italic",
      "Times-BoldItalic",
      "Courier",
      "Courier-Bold",
      "Courier-Oblique",
      "Courier-BoldOblique",
    ]);
    expect(watermarkFont("Trebuchet-BoldItalic")).toMatchObject({
      label: "Trebuchet MS Bold Italic",
      bold: true,
      italic: true,
    });
    expect(watermarkFont("NoSuchFont").value).toBe("Helvetica");
  });

  it("Base64 of bytes is the standard alphabet, also past one chunk", () => {
    expect(bytesToBase64([0xfb, 0xff, 0x00])).toBe("+/8A");
    const big = Array.from({ length: 70_000 }, (_, i) => i % 256);
    expect(atob(bytesToBase64(big)).length).toBe(70_000);
  });
});

describe("WatermarkDialog", () => {
  const renderHost = () =>
    render(
      <Tooltip.Provider>
        <ToolDialogHost />
      </Tooltip.Provider>,
    );
  const apply = () => screen.getByRole("button", { name: "Applica" });

  it("starts with the defaults, refuses blanks, and sends a picked image in image mode", async () => {
    const bridge = await resetStoreWithTabs(["/d/report.pdf"]);
    bridge.handle("plugin:dialog|open", () => "/img/logo.png");
    bridge.handle("plugin:fs|read_file", () => [137, 80, 78, 71]);
    bridge.handle("plugin:dialog|save", () => "/d/out.pdf");
    bridge.handle("add_watermark", () => null);
    renderHost();
    act(() => dispatchMenuCommand("watermark"));
    const text = await screen.findByLabelText("Testo filigrana");
    expect(text).toHaveValue("BOZZA");
    for (const shown of ["Dimensione: 48px", "Rotazione: -45°", "Opacità: 30%"])
      expect(screen.getByText((_, el) => el?.tagName === "LABEL" && el.textContent === shown)).toBeInTheDocument();
    expect(document.querySelector('[data-watermark-preview="text"]')).toHaveStyle({
      color: "rgba(136, 136, 136, 0.3)",
    });

    fireEvent.change(text, { target: { value: "   " } });
    expect(apply()).toBeDisabled();
    expect(document.querySelector("[data-watermark-preview]")).toBeNull();

    await userEvent.click(screen.getByRole("tab", { name: "Immagine" }));
    expect(apply()).toBeDisabled();
    await userEvent.click(screen.getByRole("button", { name: /Clicca per selezionare/ }));
    expect(await screen.findByRole("button", { name: "logo.png" })).toBeInTheDocument();
    expect(bridge.callsOf("plugin:dialog|open")[0]).toMatchObject({
      options: {
        title: "Seleziona immagine filigrana",
        filters: [{ name: "Immagini", extensions: ["png", "jpg", "jpeg"] }],
      },
    });
    await userEvent.click(apply());
    expect(await screen.findByText("Filigrana applicata con successo.")).toBeInTheDocument();
    expect(bridge.callsOf("plugin:dialog|save")[0]).toMatchObject({
      options: { title: "Salva PDF con filigrana", defaultPath: "report_filigrana.pdf" },
    });
    expect(bridge.callsOf("add_watermark")[0]).toMatchObject({
      path: "/d/report.pdf",
      outputPath: "/d/out.pdf",
      watermarkText: null,
      watermarkImage: "iVBORw==",
      fontFamily: "Helvetica",
      scale: 0.5,
      rotation: 0,
    });
    expect(screen.queryByRole("button", { name: "Applica" })).toBeNull();
    expect(screen.getAllByRole("button", { name: "Chiudi" })).toHaveLength(2);
  });

  it("keeps its inputs but not the success note when opened again; a failed image read keeps the image", async () => {
    const bridge = await resetStoreWithTabs(["/d/report.pdf"]);
    bridge.handle("plugin:dialog|save", () => "/d/out.pdf");
    bridge.handle("add_watermark", () => null);
    renderHost();
    act(() => dispatchMenuCommand("watermark"));
    fireEvent.change(await screen.findByLabelText("Testo filigrana"), { target: { value: " RISERVATO " } });
    await userEvent.click(screen.getByRole("button", { name: "#ef4444" }));
    await userEvent.click(apply());
    await screen.findByText("Filigrana applicata con successo.");
    expect(bridge.callsOf("add_watermark")[0]).toMatchObject({
      watermarkText: " RISERVATO ",
      color: "#ef4444",
      scale: null,
    });
    await userEvent.click(screen.getAllByRole("button", { name: "Chiudi" }).at(-1)!);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());

    act(() => dispatchMenuCommand("watermark"));
    expect(await screen.findByLabelText("Testo filigrana")).toHaveValue(" RISERVATO ");
    expect(screen.getByLabelText("Personalizzato")).toHaveValue("#ef4444");
    expect(screen.queryByText("Filigrana applicata con successo.")).toBeNull();

    bridge.handle("plugin:dialog|open", () => "/img/logo.png");
    bridge.handle("plugin:fs|read_file", () => [1, 2, 3]);
    await userEvent.click(screen.getByRole("tab", { name: "Immagine" }));
    await userEvent.click(screen.getByRole("button", { name: /Clicca per selezionare/ }));
    await screen.findByRole("button", { name: "logo.png" });
    bridge.handle("plugin:dialog|open", () => "/img/gone.png");
    bridge.handle("plugin:fs|read_file", () => Promise.reject({ kind: "io", code: "io", message: "gone" }));
    await userEvent.click(screen.getByRole("button", { name: "logo.png" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(/^Impossibile leggere l'immagine: /);
    expect(screen.getByRole("tab", { name: "Immagine" })).toHaveAttribute("aria-selected", "true");
    await userEvent.click(apply());
    await waitFor(() => expect(bridge.callsOf("add_watermark")).toHaveLength(2));
    expect(bridge.callsOf("add_watermark")[1]).toMatchObject({ watermarkImage: "AQID", watermarkText: null });
  });

  it("a typed colour is taken on Enter, lower-cased; an invalid one returns to the current", async () => {
    await resetStoreWithTabs(["/d/report.pdf"]);
    renderHost();
    act(() => dispatchMenuCommand("watermark"));
    const custom = await screen.findByLabelText("Personalizzato");
    await userEvent.clear(custom);
    await userEvent.type(custom, "#12AB34{Enter}");
    expect(screen.getByLabelText("Personalizzato")).toHaveValue("#12ab34");
    await userEvent.clear(screen.getByLabelText("Personalizzato"));
    await userEvent.type(screen.getByLabelText("Personalizzato"), "blue{Enter}");
    expect(screen.getByLabelText("Personalizzato")).toHaveValue("#12ab34");
    expect(document.querySelector('[data-watermark-preview="text"]')).toHaveStyle({ color: "rgba(18, 171, 52, 0.3)" });
  });
});
