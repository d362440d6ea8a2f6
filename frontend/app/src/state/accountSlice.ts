// The signed-in user and the sign-in in progress. Never restored from local storage.
import { isDesktopShell } from "../bridge/bridge";
import * as native from "../bridge/commands";
import { t } from "../i18n";
import type { Slice } from "./slice";

/** The signed-in user as restore_auth and "auth-changed" give it (every member a text). */
export type UserInfo = Partial<native.UserInfo>;

export interface AccountData {
  user: UserInfo | null;
  loginPending: boolean;
}

export interface AccountActions {
  setUser(user: UserInfo | null): void;
  setLoginPending(pending: boolean): void;
  login(): Promise<void>;
  logout(): Promise<void>;
}

export const createAccountSlice: Slice<AccountData & AccountActions> = (set) => ({
  user: null,
  loginPending: false,

  setUser: (user) => set({ user }),
  setLoginPending: (loginPending) => set({ loginPending }),

  async login() {
    if (!isDesktopShell()) throw new Error(t("app.browser_preview_description"));
    set({ loginPending: true });
    try {
      await native.startLogin();
    } catch (error) {
      set({ loginPending: false });
      throw error;
    }
  },

  async logout() {
    try {
      await native.logout();
    } finally {
      set({ user: null, loginPending: false });
    }
  },
});
