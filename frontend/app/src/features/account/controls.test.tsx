import * as Tooltip from "@radix-ui/react-tooltip";
import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { ReactNode } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { setBridgeForTests } from "../../bridge/bridge";
import { installFakeBridge, type FakeBridge } from "../../bridge/fakeBridge";
import { t } from "../../i18n";
import { useAppStore } from "../../state/appStore";
import { SettingsView } from "../settings/SettingsView";
import { openSharedLink } from "../sharing/openSharedLink";
import { routeDeepLink, startAccountListeners } from "./accountListeners";
import { SignInButton } from "./SignInButton";
import { SignInPanel } from "./SignInPanel";
import { AUTH_ERROR_EVENT } from "./useAuthControls";

vi.mock("../sharing/openSharedLink", () => ({ openSharedLink: vi.fn() }));

const mario = { id: "u1", email: "mario@example.it", first_name: "Mario", last_name: "", tenant: "t9" };
const withTooltips = (node: ReactNode) => render(<Tooltip.Provider>{node}</Tooltip.Provider>);
const button = (name: string) => screen.getByRole("button", { name });

let bridge: FakeBridge;
beforeEach(() => {
  useAppStore.setState(useAppStore.getInitialState(), true);
  bridge = installFakeBridge({ start_login: () => null, logout: () => null, restore_auth: () => null });
});

describe("SignInButton", () => {
  it("walks signed out → pending → cancelled, and signs out a signed-in user", async () => {
    const user = userEvent.setup();
    withTooltips(<SignInButton />);
    await user.click(button(t("ai.login_button")));
    expect(bridge.callsOf("start_login")).toHaveLength(1);
    await user.click(button(t("ai.cancel")));
    expect(useAppStore.getState().loginPending).toBe(false);
    expect(button(t("ai.login_button"))).toBeInTheDocument();

    act(() => useAppStore.getState().setUser(mario));
    await user.click(button(t("auth.sign_out")));
    expect(bridge.callsOf("logout")).toHaveLength(1);
    expect(useAppStore.getState().user).toBeNull();
    expect(button(t("ai.login_button"))).toBeInTheDocument();
  });

  it("shows no error text when the sign-in cannot start", async () => {
    bridge.handle("start_login", () => {
      throw { kind: "auth", code: "auth", message: "no browser" };
    });
    withTooltips(<SignInButton />);
    await userEvent.click(button(t("ai.login_button")));
    expect(useAppStore.getState().loginPending).toBe(false);
    expect(screen.queryByText(t("errors.auth"))).toBeNull();
  });
});

describe("SignInPanel", () => {
  it("outside the desktop shell says that sign-in needs the desktop program", async () => {
    setBridgeForTests(null);
    render(<SignInPanel hintKey="auth.signed_out_hint" />);
    expect(screen.getByText(t("auth.signed_out_hint"))).toBeInTheDocument();
    await userEvent.click(button(t("ai.login_button")));
    expect(screen.getByRole("alert")).toHaveTextContent(t("app.browser_preview_description"));
  });

  it("a failed callback ends the pending state and shows its text until someone signs in", async () => {
    render(<SignInPanel hintKey="auth.signed_out_hint" />);
    await userEvent.click(button(t("ai.login_button")));
    expect(screen.getByText(t("ai.login_pending"))).toBeInTheDocument();
    act(() => {
      window.dispatchEvent(new CustomEvent(AUTH_ERROR_EVENT, { detail: "State non valido" }));
    });
    expect(useAppStore.getState().loginPending).toBe(false);
    expect(screen.getByRole("alert")).toHaveTextContent("State non valido");
    act(() => useAppStore.getState().setUser(mario));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByText(t("auth.signed_in_as", { email: "mario@example.it" }))).toBeInTheDocument();
  });

  it("a failed sign-out still signs out in the page and shows the failure", async () => {
    bridge.handle("logout", () => {
      throw { kind: "auth", code: "auth", message: "Cancellazione token: locked" };
    });
    useAppStore.getState().setUser(mario);
    render(<SignInPanel hintKey="auth.signed_out_hint" />);
    await userEvent.click(button(t("auth.sign_out")));
    expect(useAppStore.getState().user).toBeNull();
    expect(screen.getByRole("alert")).toHaveTextContent(t("errors.auth"));
  });
});

describe("the settings' account section", () => {
  it("the settings list the account section first and show the sign-in card there", async () => {
    useAppStore.getState().setUser(mario);
    render(<SettingsView />);
    const sections = screen.getAllByRole("navigation")[0]!.querySelectorAll("button");
    expect(sections[0]).toHaveTextContent(t("settings.account"));
    await userEvent.click(sections[0]!);
    expect(screen.getByText(t("settings.account_desc"))).toBeInTheDocument();
    expect(screen.getByText(t("auth.signed_in_as", { email: "mario@example.it" }))).toBeInTheDocument();
  });
});

describe("deep links and auth-changed", () => {
  it.each([
    { link: "quiva://auth/callback?code=K1&state=S1", callback: true, share: false },
    { link: "quiva://share/tok?x=1#y", callback: false, share: true },
    { link: '["quiva://auth/callback?code=K1"]', callback: false, share: false },
    { link: "quiva://other/thing", callback: false, share: false },
  ])("$link goes to the callback: $callback, to the share flow: $share", async ({ link, callback, share }) => {
    bridge.handle("handle_callback", () => ({ access_token: "a", refresh_token: "", expires_in: 0 }));
    vi.mocked(openSharedLink).mockClear();
    routeDeepLink(link);
    await Promise.resolve();
    expect(bridge.callsOf("handle_callback")).toEqual(callback ? [{ url: link }] : []);
    expect(vi.mocked(openSharedLink).mock.calls).toEqual(share ? [[link]] : []);
  });

  it("a failed callback is announced with its text and never logs the link", async () => {
    bridge.handle("handle_callback", () => {
      throw { kind: "auth", code: "auth_state_mismatch", message: "State non corrisponde" };
    });
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const announced = vi.fn();
    window.addEventListener(AUTH_ERROR_EVENT, announced);
    routeDeepLink("quiva://auth/callback?code=SECRET&state=S1");
    await waitFor(() => expect(announced).toHaveBeenCalled());
    window.removeEventListener(AUTH_ERROR_EVENT, announced);
    expect((announced.mock.calls[0]![0] as CustomEvent).detail).toBe(t("errors.auth_state_mismatch"));
    expect(logged.mock.calls[0]![0]).toBe("Auth callback failed:");
    expect(JSON.stringify(logged.mock.calls)).not.toContain("SECRET");
  });

  it("auth-changed sets the user and ends the pending state; null restores again", async () => {
    const dispose = startAccountListeners();
    useAppStore.setState({ loginPending: true });
    bridge.emit("auth-changed", mario);
    expect(useAppStore.getState()).toMatchObject({ user: mario, loginPending: false });
    bridge.emit("auth-changed", null);
    bridge.emit("auth-changed", null);
    await waitFor(() => expect(bridge.callsOf("restore_auth")).toHaveLength(2));
    expect(useAppStore.getState().user).toBeNull();
    dispose();
  });
});
