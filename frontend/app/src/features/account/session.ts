// The page's side of the signed-in session: the account key that guards asynchronous work
// against an account change, the restore of the user, the access token asked of the native half
// before each request to the maker's service, and that request with its one refresh after a 401.
// The page never keeps a token: it asks each time.
import { isDesktopShell } from "../../bridge/bridge";
import { getAccessToken, refreshAccessToken, restoreAuth } from "../../bridge/commands";
import { t } from "../../i18n";
import { useAppStore } from "../../state/appStore";

/** The signed-in account as "tenant:id", or null when nobody is signed in. */
export function accountKey(): string | null {
  const user = useAppStore.getState().user;
  if (!user) return null;
  const text = (value: unknown) => (typeof value === "string" ? value : "");
  return `${text(user.tenant)}:${text(user.id)}`;
}

/** Forgets the user in the page only; the stored tokens stay. */
export function clearSignedInUser(): void {
  useAppStore.getState().setUser(null);
}

const accountChanged = () => new DOMException("Account changed", "AbortError");

function checkAccount(noted: string | null): void {
  if (accountKey() !== noted) throw accountChanged();
}

function checkSignal(signal: AbortSignal | null | undefined): void {
  if (signal?.aborted) throw signal.reason;
}

/**
 * The user kept by the native half, shown once it answers; a reply that arrives after a sign-in
 * or sign-out finished meanwhile is dropped. Outside the desktop shell nobody is signed in.
 */
export async function restoreSession(): Promise<void> {
  const noted = accountKey();
  if (!isDesktopShell()) {
    clearSignedInUser();
    return;
  }
  try {
    const user = await restoreAuth();
    if (accountKey() === noted) useAppStore.getState().setUser(user ?? null);
  } catch {
    if (accountKey() === noted) clearSignedInUser();
  }
}

/**
 * The stored access token. Without one the user is signed out in the page and the error says
 * so; an account change while asking aborts ("Account changed").
 */
export async function requireAccessToken(): Promise<string> {
  const noted = accountKey();
  let token: string | null;
  try {
    token = await getAccessToken();
  } catch {
    token = null;
  }
  checkAccount(noted);
  if (typeof token === "string" && token !== "") return token;
  clearSignedInUser();
  throw new Error(t("ai.error_not_authenticated"));
}

function cancelBody(response: Response): void {
  response.body?.cancel().catch(() => {});
}

/**
 * A request to the maker's service with the access token. A 401 is followed by one token
 * refresh and one retry; a second 401 signs the user out in the page and is returned to the
 * caller. The request never carries another account's token nor returns its answer.
 */
export async function authorizedAssistantFetch(url: string, options: RequestInit = {}): Promise<Response> {
  const noted = accountKey();
  const signal = options.signal;
  for (let retried = false; ; retried = true) {
    checkSignal(signal);
    checkAccount(noted);
    const token = await requireAccessToken();
    checkAccount(noted);
    checkSignal(signal);
    const headers = new Headers(options.headers);
    headers.set("Authorization", `Bearer ${token}`);
    const response = await fetch(url, { ...options, headers });
    if (accountKey() !== noted) {
      cancelBody(response);
      throw accountChanged();
    }
    if (response.status !== 401) return response;
    if (retried) {
      clearSignedInUser();
      return response;
    }
    cancelBody(response);
    checkSignal(signal);
    checkAccount(noted);
    try {
      await refreshAccessToken();
    } catch {
      // The retry answers for it: a 401 again signs out.
    }
    checkAccount(noted);
  }
}
