// The root's native wiring of the account: "auth-changed" from the native half, and the
// "deep-link" routing of quiva:// links (the sign-in callback to handle_callback, share links to
// the shared-document flow). A callback link carries the authorization code: it is never logged.
import { listenDesktopEvent } from "../../bridge/bridge";
import { handleCallback } from "../../bridge/commands";
import { describeError } from "../../state/describeError";
import { useAppStore, type UserInfo } from "../../state/appStore";
import { openSharedLink } from "../sharing/openSharedLink";
import { restoreSession } from "./session";
import { AUTH_ERROR_EVENT } from "./useAuthControls";

const CALLBACK_PREFIX = "quiva://auth/callback";
const SHARE_PREFIX = "quiva://share/";

/** Routes one "deep-link" payload; anything but a sign-in callback or a share link is ignored. */
export function routeDeepLink(payload: unknown): void {
  if (typeof payload !== "string") return;
  if (payload.startsWith(CALLBACK_PREFIX)) {
    handleCallback({ url: payload }).catch((error: unknown) => {
      const text = describeError(error);
      console.error("Auth callback failed:", text);
      window.dispatchEvent(new CustomEvent(AUTH_ERROR_EVENT, { detail: text }));
    });
  } else if (payload.startsWith(SHARE_PREFIX)) {
    openSharedLink(payload);
  }
}

/** The signed-in user as the native half announces it; null restores the session again. */
function onAuthChanged(payload: unknown): void {
  const state = useAppStore.getState();
  state.setLoginPending(false);
  const user = payload !== null && typeof payload === "object" ? (payload as UserInfo) : null;
  state.setUser(user);
  if (!user) void restoreSession();
}

export function startAccountListeners(): () => void {
  const disposers = [
    listenDesktopEvent<unknown>("auth-changed", onAuthChanged),
    listenDesktopEvent<unknown>("deep-link", routeDeepLink),
  ];
  return () => {
    for (const dispose of disposers) dispose();
  };
}
