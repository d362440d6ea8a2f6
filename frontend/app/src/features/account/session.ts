// The session side of the web-service calls: the account key and the authorised fetch (bearer
// token from the native side, one refresh after a 401, the account checked around every await).
import * as native from "../../bridge/commands";
import { t } from "../../i18n";
import { useAppStore } from "../../state/appStore";

/** The signed-in user's tenant, ":" and id, or null when nobody is signed in. */
export function accountKey(): string | null {
  const user = useAppStore.getState().user;
  if (!user) return null;
  const tenant = typeof user.tenant === "string" ? user.tenant : "";
  const id = typeof user.id === "string" ? user.id : "";
  return `${tenant}:${id}`;
}

export function clearSignedInUser(): void {
  useAppStore.getState().setUser(null);
}

function accountChanged(): DOMException {
  return new DOMException("Account changed", "AbortError");
}

function checkAccount(noted: string | null): void {
  if (accountKey() !== noted) throw accountChanged();
}

export async function requireAccessToken(): Promise<string> {
  const noted = accountKey();
  let token: string | null;
  try {
    token = await native.getAccessToken();
  } catch {
    token = null;
  }
  checkAccount(noted);
  if (token) return token;
  clearSignedInUser();
  throw new Error(t("ai.error_not_authenticated"));
}

function checkSignal(signal: AbortSignal | null | undefined): void {
  if (signal?.aborted) throw signal.reason ?? new DOMException("Aborted", "AbortError");
}

export async function authorizedAssistantFetch(url: string, options: RequestInit = {}): Promise<Response> {
  const noted = accountKey();
  for (let retried = false; ; retried = true) {
    checkSignal(options.signal);
    checkAccount(noted);
    const token = await requireAccessToken();
    checkAccount(noted);
    checkSignal(options.signal);
    const headers = new Headers(options.headers);
    headers.set("Authorization", `Bearer ${token}`);
    const response = await fetch(url, { ...options, headers });
    if (accountKey() !== noted) {
      await response.body?.cancel().catch(() => undefined);
      throw accountChanged();
    }
    if (response.status !== 401) return response;
    if (retried) {
      clearSignedInUser();
      return response;
    }
    await response.body?.cancel().catch(() => undefined);
    checkSignal(options.signal);
    checkAccount(noted);
    await native.refreshAccessToken().catch(() => undefined);
    checkAccount(noted);
  }
}
