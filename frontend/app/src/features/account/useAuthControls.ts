// The state and actions that every sign-in control shares: the user, the pending browser
// sign-in, and the control's own last error (shown only while nobody is signed in).
import { useCallback, useEffect, useState } from "react";
import { describeError } from "../../state/describeError";
import { useAppStore, type UserInfo } from "../../state/appStore";
import { clearSignedInUser } from "./session";

/** Window event: a sign-in callback failed; its detail is the display text. */
export const AUTH_ERROR_EVENT = "quiva-auth-error";

export interface AuthControls {
  user: UserInfo | null;
  pending: boolean;
  error: string | null;
  startLogin: () => Promise<void>;
  signOut: () => Promise<void>;
  cancelPending: () => void;
}

export function useAuthControls(): AuthControls {
  const user = useAppStore((s) => s.user);
  const pending = useAppStore((s) => s.loginPending);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    const onAuthError = (e: Event) => {
      useAppStore.getState().setLoginPending(false);
      const detail = (e as CustomEvent<unknown>).detail;
      setError(typeof detail === "string" ? detail : describeError(detail));
    };
    window.addEventListener(AUTH_ERROR_EVENT, onAuthError);
    return () => window.removeEventListener(AUTH_ERROR_EVENT, onAuthError);
  }, []);

  const startLogin = useCallback(async () => {
    setError(null);
    try {
      await useAppStore.getState().login();
    } catch (failure) {
      setError(describeError(failure));
    }
  }, []);

  const signOut = useCallback(async () => {
    try {
      await useAppStore.getState().logout();
    } catch (failure) {
      clearSignedInUser();
      setError(describeError(failure));
    }
  }, []);

  const cancelPending = useCallback(() => useAppStore.getState().setLoginPending(false), []);

  return { user, pending, error: user ? null : error, startLogin, signOut, cancelPending };
}

/** The e-mail address of a user record, or the empty text. */
export function emailOf(user: UserInfo | null): string {
  return user && typeof user.email === "string" ? user.email : "";
}
