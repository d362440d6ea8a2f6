// Opens the document behind a quiva://share/ link. Placeholder until the shared-document flow
// is built: the link is ignored.
export function openSharedLink(url: string): void {
  void url;
}
