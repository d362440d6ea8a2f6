// Test helper: the page's store reset to its initial state, with documents opened through a fake bridge.
import { installFakeBridge, type FakeBridge } from "../bridge/fakeBridge";
import { useAppStore } from "../state/appStore";

export async function resetStoreWithTabs(paths: string[], pages = 3): Promise<FakeBridge> {
  const bridge = installFakeBridge({
    open_pdf: () => ({ page_count: pages, file_size: 4096 }),
    take_pending_file: () => null,
  });
  useAppStore.setState(useAppStore.getInitialState(), true);
  for (const path of paths) await useAppStore.getState().openFileFromPath(path);
  return bridge;
}
