import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { I18nextProvider } from "react-i18next";
import { i18n } from "../i18n";
import { installFakeBridge } from "../bridge/fakeBridge";
import { BrowserPreviewBanner } from "./BrowserPreviewBanner";

const renderBanner = () =>
  render(
    <I18nextProvider i18n={i18n}>
      <BrowserPreviewBanner />
    </I18nextProvider>,
  );

describe("BrowserPreviewBanner", () => {
  it("explains the preview in a plain browser", () => {
    renderBanner();
    expect(screen.getByRole("status")).toHaveTextContent("Anteprima nel browser");
  });

  it("shows nothing inside the desktop shell", () => {
    installFakeBridge();
    const { container } = renderBanner();
    expect(container).toBeEmptyDOMElement();
  });
});
