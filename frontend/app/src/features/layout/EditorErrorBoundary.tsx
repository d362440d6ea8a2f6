import { Component, type ErrorInfo, type ReactNode } from "react";
import { t } from "../../i18n";

interface Props {
  children: ReactNode;
  /** Called by "reset interface" before the panes are drawn again. */
  onReset: () => void;
  /** Called by "reload view"; reloads the page by default. */
  onReload?: () => void;
}

/** Contains a drawing failure of the editor's panes; the bars around it stay usable. */
export class EditorErrorBoundary extends Component<Props, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error("Editor render boundary caught an error:", error, info.componentStack);
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="flex min-h-0 flex-1 items-center justify-center p-6">
        <div
          role="alert"
          className="w-full max-w-sm rounded-lg border border-border bg-card p-5 text-card-foreground shadow-lg"
        >
          <h2 className="text-sm font-semibold">{t("app.render_error_title")}</h2>
          <p className="mt-1.5 text-xs text-muted-foreground">{t("app.render_error_desc")}</p>
          <div className="mt-4 flex justify-end gap-2">
            <button
              type="button"
              className="h-8 rounded-md border border-border px-3 text-xs hover:bg-secondary"
              onClick={() => (this.props.onReload ?? (() => window.location.reload()))()}
            >
              {t("app.restart_view")}
            </button>
            <button
              type="button"
              className="h-8 rounded-md bg-primary px-3 text-xs font-medium text-primary-foreground hover:opacity-90"
              onClick={() => {
                this.props.onReset();
                this.setState({ failed: false });
              }}
            >
              {t("app.reset_interface")}
            </button>
          </div>
        </div>
      </div>
    );
  }
}
