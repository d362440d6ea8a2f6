import { act, render, screen } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { describe, expect, it } from "vitest";
import { i18n } from "../../../i18n";
import { useAppStore } from "../../../state/appStore";
import { markFirstScreenShown, resetFirstScreenForTests } from "../../../state/firstScreen";
import { AssistantDock } from "./AssistantDock";

const HINT = "Accedi con Bremtal per usare l'assistente AI sui tuoi documenti.";
const dock = () =>
  render(
    <I18nextProvider i18n={i18n}>
      <AssistantDock />
    </I18nextProvider>,
  );

describe("the assistant dock", () => {
  it("an open dock fills in once the first screen is up, and keeps its panel while closed", async () => {
    useAppStore.setState(useAppStore.getInitialState(), true);
    resetFirstScreenForTests(false);
    dock();
    expect(screen.queryByText(HINT)).toBeNull();
    act(() => markFirstScreenShown());
    expect(await screen.findByText(HINT)).toBeInTheDocument();
    act(() => useAppStore.getState().setAiDockOpen(false));
    expect(screen.getByText(HINT)).toBeInTheDocument();
  });

  it("a closed dock makes its panel at the first opening", async () => {
    useAppStore.setState({ ...useAppStore.getInitialState(), aiDockOpen: false }, true);
    dock();
    expect(screen.queryByText(HINT)).toBeNull();
    act(() => useAppStore.getState().setAiDockOpen(true));
    expect(await screen.findByText(HINT)).toBeInTheDocument();
  });
});
