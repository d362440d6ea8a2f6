// The service object as a host of the assistant panel holds it: rebuilt when the interface
// language or the signed-in account's models list changes.
import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAppStore } from "../../../state/appStore";
import { accountKey } from "../../account/session";
import {
  accountModels,
  createAssistantService,
  type AssistantService,
  type AssistantServiceOptions,
} from "./assistantService";
import type { ModelInfo } from "./types";

/** The models list of the signed-in account (fetched once per account), or null. */
export function useAssistantModels(): ModelInfo[] | null {
  const user = useAppStore((s) => s.user);
  const key = user ? accountKey() : null;
  const [loaded, setLoaded] = useState<{ key: string; models: ModelInfo[] | null } | null>(null);
  useEffect(() => {
    if (key === null) return;
    let live = true;
    void accountModels().then((models) => {
      if (live) setLoaded({ key, models });
    });
    return () => {
      live = false;
    };
  }, [key]);
  return loaded !== null && loaded.key === key ? loaded.models : null;
}

export function useAssistantService(
  options: Omit<AssistantServiceOptions, "locale" | "models"> = {},
): AssistantService {
  const { i18n } = useTranslation();
  const models = useAssistantModels();
  const locale = i18n.language;
  // The options are read when the language or the list changes, as the service is rebuilt then.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  return useMemo(() => createAssistantService({ ...options, locale, models }), [locale, models]);
}
