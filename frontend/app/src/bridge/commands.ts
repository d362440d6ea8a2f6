// The native commands: one typed function per row of the native command table
// (src/app/commands.cpp), with the argument keys the native handlers read and the records the
// native half replies with. Components and store actions reach the native half only through
// these functions. `frontend.commands` compares COMMAND_NAMES with the native table.
import { invoke } from "./bridge";

/** Every native command name, sorted; each has one wrapper below. */
export const COMMAND_NAMES = [
  "add_watermark",
  "apply_redactions",
  "apply_text_edits",
  "compress_pdf",
  "copy_file",
  "create_blank_pdf",
  "delete_page",
  "encrypt_pdf",
  "export_page_image",
  "extract_page_text",
  "extract_pages",
  "flatten_annotations",
  "get_access_token",
  "get_bookmarks",
  "get_home_dir",
  "get_page_dimensions",
  "get_search_rects",
  "get_text_block_at_position",
  "get_text_blocks",
  "get_user_folders",
  "handle_callback",
  "insert_blank_page",
  "list_pdf_files",
  "logout",
  "merge_pdfs",
  "open_pdf",
  "read_certificate_info",
  "refresh_access_token",
  "render_page",
  "reorder_pages",
  "restore_auth",
  "rotate_all_pages",
  "rotate_page",
  "search_pdf",
  "sign_pdf_x509",
  "split_pdf",
  "start_login",
  "take_pending_file",
  "verify_pdf_signature",
] as const;

/**
 * Commands the front end already calls that the native half does not have yet: they answer
 * "Command … not found" until it does, and then move to COMMAND_NAMES.
 */
export const PENDING_COMMAND_NAMES = [] as const;

export type CommandName = (typeof COMMAND_NAMES)[number];
export type PendingCommandName = (typeof PENDING_COMMAND_NAMES)[number];

function call<T>(name: CommandName | PendingCommandName, args: object = {}): Promise<T> {
  return invoke<T>(name, args as Record<string, unknown>);
}

// Replies, named after the native records.

/** open_pdf: the document summary; absent texts are null. */
export interface DocumentInfo {
  page_count: number;
  title?: string | null;
  author?: string | null;
  subject?: string | null;
  file_size: number;
}

/** get_bookmarks: one outline item with its subtree. */
export interface Bookmark {
  title: string;
  page_index: number | null;
  level: number;
  children: Bookmark[];
}

/** list_pdf_files: one listed file. */
export interface PdfFileEntry {
  name: string;
  path: string;
  is_dir: boolean;
}

/** get_user_folders: the user's Desktop, Documents and Downloads folders. */
export interface UserFolders {
  desktop: string;
  documents: string;
  downloads: string;
}

/** render_page: the PNG in Base64 (no "data:" prefix) and its pixel size. */
export interface PageImage {
  data: string;
  width: number;
  height: number;
  page_index: number;
}

/** get_page_dimensions: the page size in points. */
export interface PageSize {
  width: number;
  height: number;
}

/** search_pdf: one hit, with byte offsets of the match in the page text. */
export interface SearchHit {
  page_index: number;
  snippet: string;
  match_start: number;
  match_len: number;
}

/** get_search_rects: one hit rectangle in PDF points (y upwards). */
export interface TextRect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** get_text_blocks, get_text_block_at_position: one text block in PDF points. */
export interface TextBlock {
  text: string;
  x: number;
  y: number;
  width: number;
  height: number;
  display_x: number;
  display_y: number;
  display_width: number;
  display_height: number;
  font_size: number;
  color: string;
  font_name: string;
  bg_color: string;
}

// Argument records, in the native handlers' keys.

export interface PathArgs {
  path: string;
}

export interface PageArgs extends PathArgs {
  pageIndex: number;
}

export interface OutputArgs {
  outputPath: string;
}

/** The `options` record of render_page; only `scale` is read natively. */
export interface RenderOptions {
  scale: number;
  rotation?: number;
}

export interface ListPdfFilesArgs {
  dirPath: string;
}
export type OpenPdfArgs = PathArgs;
export type GetBookmarksArgs = PathArgs;
export type CompressPdfArgs = PathArgs & OutputArgs;
export type CopyFileArgs = PathArgs & OutputArgs;
export interface CreateBlankPdfArgs extends OutputArgs {
  title: string;
}
export interface EncryptPdfArgs extends PathArgs, OutputArgs {
  userPassword: string;
  ownerPassword: string;
}
export interface ExtractPagesArgs extends PathArgs, OutputArgs {
  /** 0-based page indexes. */
  pages: number[];
}
export interface MergePdfsArgs extends OutputArgs {
  paths: string[];
}
export interface ReorderPagesArgs extends PathArgs, OutputArgs {
  newOrder: number[];
}
export interface InsertBlankPageArgs extends PathArgs, OutputArgs {
  afterIndex: number;
}
export interface SplitPdfArgs extends PathArgs {
  outputDir: string;
  /** "every-n", "ranges", or anything else (or absent) for one part per page. */
  mode?: string | null;
  everyN?: number | null;
  ranges?: string | null;
}
export type DeletePageArgs = PageArgs & OutputArgs;
export interface RotatePageArgs extends PageArgs, OutputArgs {
  degrees: number;
}
export interface RotateAllPagesArgs extends PathArgs, OutputArgs {
  degrees: number;
}
export interface RenderPageArgs extends PageArgs {
  options: RenderOptions;
}
export type GetPageDimensionsArgs = PageArgs;
export interface ExportPageImageArgs extends PageArgs, OutputArgs {
  scale: number;
}
export type ExtractPageTextArgs = PageArgs;
export interface SearchPdfArgs extends PathArgs {
  query: string;
  /** "whole-word", "regex", or anything else for a plain search. */
  mode: string;
}
export interface GetSearchRectsArgs extends PageArgs {
  query: string;
  mode: string;
}
export type GetTextBlocksArgs = PageArgs;
export interface GetTextBlockAtPositionArgs extends PageArgs {
  pdfX: number;
  pdfY: number;
}

export interface AddWatermarkArgs extends PathArgs, OutputArgs {
  /** Stamped when there is no image; null or empty with no image is refused. */
  watermarkText?: string | null;
  /** Base64 of a PNG, JPEG or WebP file (no data-URL prefix); drawn in place of the text. */
  watermarkImage?: string | null;
  fontSize: number;
  /** Alpha of the stamp, 0 to 1. */
  opacity: number;
  /** Degrees counter-clockwise, text only. */
  rotation: number;
  /** "#rrggbb". */
  color: string;
  /** "top-left", "top-right", "bottom-left", "bottom-right", anything else the centre. */
  position: string;
  /** A standard font name or a Windows family ("Arial-Bold"); Helvetica when absent. */
  fontFamily?: string | null;
  /** Image scale; 0.5 when absent. */
  scale?: number | null;
}

/** One area to redact; positions are fractions of the displayed page, origin top left. */
export interface RedactionArea {
  /** 0-based page index. */
  page: number;
  x: number;
  y: number;
  width: number;
  height: number;
  /** "#rrggbb", the paint of the area. */
  color: string;
  /** White text on the area. */
  label?: string | null;
}

export interface ApplyRedactionsArgs extends PathArgs {
  /** Equal to `path`: the file is rewritten. */
  outputPath: string;
  redactions: RedactionArea[];
}

/** apply_redactions: what was taken out of the file, with one Italian line per change. */
export interface RedactionReport {
  pages: number;
  text_operations: number;
  /** Images whose pixels under the areas were set to black. */
  images_redacted: number;
  /** Images that could not be decoded, replaced whole by one black pixel. */
  images_replaced: number;
  inline_images_removed: number;
  forms_redacted: number;
  annotations_removed: number;
  log: string[];
}

/** One annotation to bake into the page; positions are fractions of the displayed page. */
export interface FlattenAnnotation {
  type: string;
  page_index: number;
  x: number;
  y: number;
  width: number;
  height: number;
  color: string;
  opacity: number;
  stroke_width?: number | null;
  text?: string | null;
  font_size?: number | null;
  font_family?: string | null;
  bold?: boolean | null;
  italic?: boolean | null;
  /** A data URL or bare Base64 of the signature picture. */
  signature_data?: string | null;
  /** Free-hand vertices, or a line's or arrow's two ends (start first), as [x, y] fractions. */
  points?: [number, number][] | null;
  fill?: string | null;
  fill_opacity?: number | null;
  stroke_opacity?: number | null;
}
export interface FlattenAnnotationsArgs extends PathArgs {
  annotations: FlattenAnnotation[];
  /** Absent: the file at `path` is rewritten. */
  outputPath?: string | null;
}

/** One in-place text edit of apply_text_edits; its keys are snake_case. */
export interface TextEditPayload {
  /** The block's rectangle in the page's own (unrotated) space, PDF points. */
  x: number;
  y: number;
  width: number;
  height: number;
  /** The block's text as get_text_blocks gave it. */
  original_text: string;
  /** The replacement; lines separated by "\n". */
  new_text: string;
  font_size: number;
  color: string;
  bg_color?: string;
}
export interface ApplyTextEditsArgs extends PathArgs {
  pageIndex: number;
  edits: TextEditPayload[];
}

// The wrappers. Paths in replies are the checked (canonical) paths.

/** The file handed over at start-up, once; null afterwards or when there was none. */
export const takePendingFile = () => call<string | null>("take_pending_file");
export const getHomeDir = () => call<string>("get_home_dir");
export const getUserFolders = () => call<UserFolders>("get_user_folders");
export const listPdfFiles = (args: ListPdfFilesArgs) => call<PdfFileEntry[]>("list_pdf_files", args);

export const openPdf = (args: OpenPdfArgs) => call<DocumentInfo>("open_pdf", args);
export const getBookmarks = (args: GetBookmarksArgs) => call<Bookmark[]>("get_bookmarks", args);
/** Resolves with the bytes saved. */
export const compressPdf = (args: CompressPdfArgs) => call<number>("compress_pdf", args);
export const copyFile = (args: CopyFileArgs) => call<string>("copy_file", args);
export const createBlankPdf = (args: CreateBlankPdfArgs) => call<string>("create_blank_pdf", args);
export const encryptPdf = (args: EncryptPdfArgs) => call<null>("encrypt_pdf", args);

export const extractPages = (args: ExtractPagesArgs) => call<string>("extract_pages", args);
export const mergePdfs = (args: MergePdfsArgs) => call<string>("merge_pdfs", args);
export const reorderPages = (args: ReorderPagesArgs) => call<string>("reorder_pages", args);
export const insertBlankPage = (args: InsertBlankPageArgs) => call<string>("insert_blank_page", args);
/** Resolves with the part paths in order. */
export const splitPdf = (args: SplitPdfArgs) => call<string[]>("split_pdf", args);
export const deletePage = (args: DeletePageArgs) => call<string>("delete_page", args);
export const rotatePage = (args: RotatePageArgs) => call<string>("rotate_page", args);
export const rotateAllPages = (args: RotateAllPagesArgs) => call<string>("rotate_all_pages", args);

export const renderPage = (args: RenderPageArgs) => call<PageImage>("render_page", args);
export const getPageDimensions = (args: GetPageDimensionsArgs) => call<PageSize>("get_page_dimensions", args);
export const exportPageImage = (args: ExportPageImageArgs) => call<string>("export_page_image", args);

/** Bakes the annotations into the page content; resolves with null. */
export const flattenAnnotations = (args: FlattenAnnotationsArgs) => call<null>("flatten_annotations", args);
/** Stamps every page; resolves with null. */
export const addWatermark = (args: AddWatermarkArgs) => call<null>("add_watermark", args);
/**
 * Removes the text, the image pixels, inline images and annotations under the areas from the
 * file, then paints the areas over.
 */
export const applyRedactions = (args: ApplyRedactionsArgs) => call<RedactionReport>("apply_redactions", args);

export const extractPageText = (args: ExtractPageTextArgs) => call<string>("extract_page_text", args);
export const searchPdf = (args: SearchPdfArgs) => call<SearchHit[]>("search_pdf", args);
export const getSearchRects = (args: GetSearchRectsArgs) => call<TextRect[]>("get_search_rects", args);
export const getTextBlocks = (args: GetTextBlocksArgs) => call<TextBlock[]>("get_text_blocks", args);
export const getTextBlockAtPosition = (args: GetTextBlockAtPositionArgs) =>
  call<TextBlock | null>("get_text_block_at_position", args);
/** Rewrites the page's text in place (the file at `path` changes); resolves with null. */
export const applyTextEdits = (args: ApplyTextEditsArgs) => call<null>("apply_text_edits", args);

/** The summary of a PKCS#12 file's signer certificate (dates "YYYY-MM-DD HH:MM:SS", UTC). */
export interface CertInfo {
  signer: string;
  valid_from: string;
  valid_to: string;
  issuer: string;
}
export interface ReadCertificateInfoArgs {
  certificatePath: string;
  certificatePassword: string;
}
export const readCertificateInfo = (args: ReadCertificateInfoArgs) => call<CertInfo>("read_certificate_info", args);

/** verify_pdf_signature: what one signature's /ByteRange covers of the file (byte counts). */
export interface ByteRangeCoverage {
  covers_whole_document: boolean;
  covered_bytes: number;
  file_size: number;
  unsigned_leading_bytes: number;
  unsigned_trailing_bytes: number;
  gap_start: number;
  gap_end: number;
}
/** Why no certification path to a trusted root was found. */
export type TrustFailure =
  | "unknown_issuer"
  | "expired"
  | "not_yet_valid"
  | "not_for_document_signing"
  | "unsupported_algorithm"
  | "no_trust_store"
  | "other";
export type SignatureIntegrity = "intact" | "broken" | "unverifiable";
/** verify_pdf_signature: one signature of the file, in file order (dates "YYYY-MM-DD HH:MM:SS", UTC). */
export interface SignatureVerification {
  index: number;
  integrity: SignatureIntegrity;
  digest_matches: boolean;
  trust_chain_verified: boolean;
  trust_failure: TrustFailure | null;
  self_signed: boolean;
  signer: string;
  issuer: string;
  valid_from: string;
  valid_to: string;
  signing_time: string | null;
  digest_algorithm: string | null;
  sub_filter: string | null;
  byte_range: [number, number, number, number];
  coverage: ByteRangeCoverage | null;
  /** The Italian reason of an "unverifiable" signature. */
  detail: string | null;
}
export interface VerifyPdfSignatureArgs {
  path: string;
}
/** Every signature of the file; an empty list when it carries none. */
export const verifyPdfSignature = (args: VerifyPdfSignatureArgs) =>
  call<SignatureVerification[]>("verify_pdf_signature", args);
/**
 * sign_pdf_x509: a visible signature field on page `sigPage` (0-based); the box is given as
 * fractions of the displayed page from its top left. Replies with the signer's certificate.
 */
export interface SignPdfX509Args {
  path: string;
  outputPath: string;
  certificatePath: string;
  certificatePassword: string;
  reason?: string | null;
  location?: string | null;
  sigPage: number;
  sigX: number;
  sigY: number;
  sigWidth: number;
  sigHeight: number;
}
/** Resolves with the signer certificate's summary. */
export const signPdfX509 = (args: SignPdfX509Args) => call<CertInfo>("sign_pdf_x509", args);

/** restore_auth, and the payload of the "auth-changed" event: the signed-in user. */
export interface UserInfo {
  id: string;
  email: string;
  first_name: string;
  last_name: string;
  tenant: string;
}
/** The signed-in user kept from the last sign-in while an access token is stored, or null. */
export const restoreAuth = () => call<UserInfo | null>("restore_auth");
/** The stored access token, or null when nobody is signed in. */
export const getAccessToken = () => call<string | null>("get_access_token");
/** Deletes the stored tokens and user; sends "auth-changed" with null. */
export const logout = () => call<null>("logout");

/** handle_callback and refresh_access_token: the new access token; the refresh token stays native. */
export interface StoredTokens {
  access_token: string;
  refresh_token: string;
  expires_in: number;
}
/** Opens the sign-in page in the system browser; the quiva://auth/callback link completes it. */
export const startLogin = () => call<null>("start_login");
export interface HandleCallbackArgs {
  url: string;
}
/** Completes the sign-in with the callback link; sends "auth-changed" with the user. */
export const handleCallback = (args: HandleCallbackArgs) => call<StoredTokens>("handle_callback", args);
/** A new access token from the stored refresh token (after a 401). */
export const refreshAccessToken = () => call<StoredTokens>("refresh_access_token");
