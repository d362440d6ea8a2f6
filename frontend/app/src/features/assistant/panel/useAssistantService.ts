// The service object a host hands to its panel: rebuilt when the language or the account's model
// list changes; its navigation moves the viewer.
import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAppStore } from "../../../state/appStore";
import { accountModels, createAssistantService } from "../service/assistantService";
import type { ModelInfo } from "../service/types";
import { accountKeyOf } from "../conversations/storage";
import { wireDeclarations } from "./toolRounds";

export const QUICK_PROMPT_IDS = ["summarize", "ask", "extract_fields", "prepare_for_signature"] as const;

export function useAssistantService() {
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  const user = useAppStore((s) => s.user);
  const account = user ? accountKeyOf(user) : null;
  const [models, setModels] = useState<{ account: string; list: ModelInfo[] } | null>(null);

  useEffect(() => {
    if (!account) return;
    let live = true;
    void accountModels().then((list) => {
      if (live && list) setModels({ account, list });
    });
    return () => {
      live = false;
    };
  }, [account]);

  const list = models && models.account === account ? models.list : null;
  return useMemo(
    () =>
      createAssistantService({
        locale: language,
        models: list,
        clientTools: wireDeclarations(),
        quickPrompts: QUICK_PROMPT_IDS.map((id) => ({ id, label: t(`ai.quick_${id}`), prompt: t(`ai.quick_${id}`) })),
        emptyTitle: t("ai.workbench.empty_title"),
        emptyDescription: t("ai.workbench.empty_description"),
        showPage: (page) => {
          const state = useAppStore.getState();
          const count = state.pdfInfo?.page_count ?? 0;
          if (count > 0) state.setCurrentPage(Math.min(page, count - 1));
        },
      }),
    [language, list, t],
  );
}
