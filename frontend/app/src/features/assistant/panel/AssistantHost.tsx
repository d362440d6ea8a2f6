// The panel as a host shows it: signed in, under the storage prefix of its place, account and
// document, made afresh when any of them or the language changes.
import { useTranslation } from "react-i18next";
import { useAppStore } from "../../../state/appStore";
import { SignInPrompt } from "../../account/SignInPrompt";
import { ContextHeader } from "../context/ContextHeader";
import { currentSession } from "../context/session";
import { accountKeyOf, panelPrefix } from "../conversations/storage";
import { AssistantPanel } from "./AssistantPanel";
import { appToolHost } from "./appTools";
import { useAssistantService } from "./useAssistantService";

/** The original path of the document's assistant session, else the path on screen. */
function useDocumentKey(): string | null {
  const path = useAppStore((s) => s.currentFile);
  if (!path) return null;
  return currentSession()?.originalPath ?? path;
}

export function AssistantHost({ place, signedOutHint }: { place: "dock" | "full"; signedOutHint: string }) {
  const { i18n } = useTranslation();
  const user = useAppStore((s) => s.user);
  const documentKey = useDocumentKey();
  const service = useAssistantService();
  if (!user) return <SignInPrompt hintKey={signedOutHint} />;
  const prefix = panelPrefix(place, accountKeyOf(user), documentKey);
  return (
    <AssistantPanel
      key={`${prefix}|${i18n.language}`}
      prefix={prefix}
      service={service}
      contextHeader={<ContextHeader />}
      tools={appToolHost}
    />
  );
}
