import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../../bridge/fakeBridge";
import { t } from "../../i18n";
import { useAppStore } from "../../state/appStore";
import { accountKey, authorizedAssistantFetch, requireAccessToken, restoreSession } from "./session";

const mario = { id: "u1", email: "mario@example.it", first_name: "Mario", last_name: "", tenant: "t9" };
const anna = { id: "u2", email: "anna@example.it", first_name: "Anna", last_name: "", tenant: "t9" };

/** A promise with its resolver outside, to let the test decide when a native call answers. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

let bridge: FakeBridge;
beforeEach(() => {
  useAppStore.setState(useAppStore.getInitialState(), true);
  bridge = installFakeBridge();
});
afterEach(() => vi.unstubAllGlobals());

describe("accountKey", () => {
  it("is tenant:id of the signed-in user, null when nobody is", () => {
    expect(accountKey()).toBeNull();
    useAppStore.getState().setUser(mario);
    expect(accountKey()).toBe("t9:u1");
  });
});

describe("restoreSession", () => {
  it.each([
    { name: "the stored user", answer: () => mario, user: mario },
    { name: "null", answer: () => null, user: null },
    {
      name: "a failure",
      answer: () => {
        throw { kind: "auth", code: "auth", message: "Keyring init: no bus" };
      },
      user: null,
    },
  ])("sets the user from $name", async ({ answer, user }) => {
    useAppStore.setState({ user: null });
    bridge.handle("restore_auth", answer);
    await restoreSession();
    expect(useAppStore.getState().user).toEqual(user);
  });

  it("drops a reply that arrives after a sign-in finished meanwhile", async () => {
    const reply = deferred<unknown>();
    bridge.handle("restore_auth", () => reply.promise);
    const restoring = restoreSession();
    useAppStore.getState().setUser(anna); // "auth-changed" of a sign-in, before the restore answers
    reply.resolve(null);
    await restoring;
    expect(useAppStore.getState().user).toEqual(anna);
  });

  it("drops a failure that arrives after a sign-out finished meanwhile", async () => {
    useAppStore.getState().setUser(mario);
    const reply = deferred<unknown>();
    bridge.handle("restore_auth", () => reply.promise);
    const restoring = restoreSession();
    useAppStore.getState().setUser(null);
    useAppStore.getState().setUser(anna);
    reply.reject({ kind: "auth", code: "auth", message: "x" });
    await restoring;
    expect(useAppStore.getState().user).toEqual(anna);
  });
});

describe("requireAccessToken", () => {
  it("answers the stored token", async () => {
    useAppStore.getState().setUser(mario);
    bridge.handle("get_access_token", () => "tok-1");
    await expect(requireAccessToken()).resolves.toBe("tok-1");
    expect(useAppStore.getState().user).toEqual(mario);
  });

  it.each([
    { name: "null", answer: () => null },
    { name: "an empty token", answer: () => "" },
    {
      name: "a failed command",
      answer: () => {
        throw { kind: "auth", code: "auth", message: "Keyring init: x" };
      },
    },
  ])("with $name signs out in the page and says sign-in is needed", async ({ answer }) => {
    useAppStore.getState().setUser(mario);
    bridge.handle("get_access_token", answer);
    await expect(requireAccessToken()).rejects.toThrow(t("ai.error_not_authenticated"));
    expect(useAppStore.getState().user).toBeNull();
  });

  it("aborts when the account changes while the token is asked, and leaves the new user", async () => {
    useAppStore.getState().setUser(mario);
    const reply = deferred<unknown>();
    bridge.handle("get_access_token", () => reply.promise);
    const asking = requireAccessToken();
    useAppStore.getState().setUser(anna);
    reply.resolve(null);
    await expect(asking).rejects.toMatchObject({ name: "AbortError", message: "Account changed" });
    expect(useAppStore.getState().user).toEqual(anna);
  });
});

describe("authorizedAssistantFetch", () => {
  const url = "https://api.example/api/v1/ai/models";
  let tokens: string[];
  beforeEach(() => {
    useAppStore.getState().setUser(mario);
    tokens = ["old", "new"];
    bridge.handle("get_access_token", () => tokens[0]);
    bridge.handle("refresh_access_token", () => {
      tokens.shift();
      return { access_token: tokens[0], refresh_token: "", expires_in: 3600 };
    });
  });

  /** fetch answering the given statuses in turn, recording each request's Authorization. */
  function stubFetch(...statuses: number[]) {
    const seen: (string | null)[] = [];
    const fetch = vi.fn(async (_url: string, init?: RequestInit) => {
      seen.push(new Headers(init?.headers).get("Authorization"));
      return new Response(JSON.stringify({ status: statuses[seen.length - 1] }), { status: statuses[seen.length - 1] });
    });
    vi.stubGlobal("fetch", fetch);
    return { fetch, seen };
  }

  it("sends the token in place of the caller's Authorization header, keeping the others", async () => {
    const { fetch, seen } = stubFetch(200);
    const response = await authorizedAssistantFetch(url, {
      method: "POST",
      headers: { Authorization: "Bearer caller", "Content-Type": "application/json" },
      body: "{}",
    });
    expect(response.status).toBe(200);
    expect(seen).toEqual(["Bearer old"]);
    const init = fetch.mock.calls[0]![1]!;
    expect(init.method).toBe("POST");
    expect(new Headers(init.headers).get("Content-Type")).toBe("application/json");
  });

  it("after a 401 refreshes once and retries with the new token", async () => {
    const { seen } = stubFetch(401, 200);
    const response = await authorizedAssistantFetch(url);
    expect(response.status).toBe(200);
    expect(seen).toEqual(["Bearer old", "Bearer new"]);
    expect(bridge.callsOf("refresh_access_token")).toHaveLength(1);
    expect(useAppStore.getState().user).toEqual(mario);
  });

  it("two 401s: one refresh, one retry, the user signed out and the 401 handed back", async () => {
    const { fetch } = stubFetch(401, 401, 200);
    const response = await authorizedAssistantFetch(url);
    expect(response.status).toBe(401);
    expect(fetch).toHaveBeenCalledTimes(2);
    expect(bridge.callsOf("refresh_access_token")).toHaveLength(1);
    expect(useAppStore.getState().user).toBeNull();
  });

  it("a failed refresh still gets its one retry", async () => {
    bridge.handle("refresh_access_token", () => {
      throw { kind: "auth", code: "auth_no_refresh_token", message: "x" };
    });
    const { fetch } = stubFetch(401, 200);
    expect((await authorizedAssistantFetch(url)).status).toBe(200);
    expect(fetch).toHaveBeenCalledTimes(2);
  });

  it("aborts when the account changes while the request runs, and cancels the answer's body", async () => {
    const cancel = vi.fn(async () => {});
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => {
        useAppStore.getState().setUser(anna);
        const response = new Response("{}", { status: 200 });
        Object.defineProperty(response, "body", { value: { cancel } });
        return response;
      }),
    );
    await expect(authorizedAssistantFetch(url)).rejects.toMatchObject({
      name: "AbortError",
      message: "Account changed",
    });
    expect(cancel).toHaveBeenCalled();
    expect(useAppStore.getState().user).toEqual(anna);
  });

  it("aborts when the account changes during the refresh, without a retry", async () => {
    bridge.handle("refresh_access_token", () => {
      useAppStore.getState().setUser(anna);
      return { access_token: "new", refresh_token: "", expires_in: 0 };
    });
    const { fetch } = stubFetch(401, 200);
    await expect(authorizedAssistantFetch(url)).rejects.toMatchObject({ name: "AbortError" });
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it("an already aborted signal throws its reason before anything is asked", async () => {
    const { fetch } = stubFetch(200);
    const controller = new AbortController();
    controller.abort(new DOMException("stopped", "AbortError"));
    await expect(authorizedAssistantFetch(url, { signal: controller.signal })).rejects.toMatchObject({
      message: "stopped",
    });
    expect(fetch).not.toHaveBeenCalled();
    expect(bridge.callsOf("get_access_token")).toHaveLength(0);
  });

  it("without a token sends nothing and says sign-in is needed", async () => {
    bridge.handle("get_access_token", () => null);
    const { fetch } = stubFetch(200);
    await expect(authorizedAssistantFetch(url)).rejects.toThrow(t("ai.error_not_authenticated"));
    expect(fetch).not.toHaveBeenCalled();
  });
});
