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
  "batch_process",
  "compare_pdfs",
  "compress_pdf",
  "copy_file",
  "create_blank_pdf",
  "create_share_link",
  "delete_page",
  "encrypt_pdf",
  "export_page_image",
  "extract_document_pages",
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
  "images_to_pdf",
  "insert_blank_page",
  "list_pdf_files",
  "list_printers",
  "logout",
  "merge_pdfs",
  "ocr_check_tesseract",
  "ocr_pdf",
  "open_in_system",
  "open_pdf",
  "pdf_to_csv",
  "pdf_to_docx",
  "pdf_to_txt",
  "print_pdf",
  "read_certificate_info",
  "refresh_access_token",
  "render_page",
  "reorder_pages",
  "restore_auth",
  "rotate_all_pages",
  "rotate_page",
  "search_pdf",
  "show_system_print_dialog",
  "sign_pdf_x509",
  "split_pdf",
  "start_login",
  "take_pending_file",
  "verify_pdf_signature",
  "working_copy_folder",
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
/** This run's private folder (mode 0700) for the assistant's working copies. */
export const workingCopyFolder = () => call<string>("working_copy_folder");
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

/** compare_pdfs: one compared page; the images are PNGs in standard Base64. */
export interface PageDiff {
  page: number;
  image_a: string;
  image_b: string;
  diff_image: string;
  /** Differing pixels of the common area, 0 to 100. */
  diff_percentage: number;
}
export interface CompareResult {
  total_pages_a: number;
  total_pages_b: number;
  diffs: PageDiff[];
}
/** The payload of the "compare-progress" event. */
export interface CompareProgress {
  current: number;
  total: number;
  remaining_secs: number;
  phase: string;
}
export interface ComparePdfsArgs {
  pathA: string;
  pathB: string;
}
/** The first ten pages of each document compared; progress arrives as "compare-progress". */
export const comparePdfs = (args: ComparePdfsArgs) => call<CompareResult>("compare_pdfs", args);

export type BatchOperation = "compress" | "rotate" | "password" | "watermark" | "export_images";
/** batch_process' settings; a missing one takes its default. */
export interface BatchParams {
  degrees?: number;
  user_password?: string;
  owner_password?: string;
  text?: string;
  font_size?: number;
  opacity?: number;
  rotation?: number;
  color?: string;
  position?: string;
  scale?: number;
}
/** The payload of the "batch-progress" event: the file about to be processed, or the end. */
export interface BatchProgress {
  current: number;
  total: number;
  file: string;
}
export interface BatchProcessArgs {
  files: string[];
  operation: BatchOperation;
  outputDir: string;
  params: BatchParams | null;
}
/** Resolves with the written paths (page-image folders for "export_images"), in input order. */
export const batchProcess = (args: BatchProcessArgs) => call<string[]>("batch_process", args);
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
/** extract_document_pages' request: 0-based pages, `page_to` exclusive; absent bounds take the ends. */
export interface DocumentPagesRequest {
  path: string;
  page_from?: number | null;
  page_to?: number | null;
}
export interface PageText {
  page_index: number;
  /** Lines joined with "\n", no final line end. */
  text: string;
  /** Unicode code points in `text`. */
  char_count: number;
}
/** The text of a window of pages, clamped to the document; fails "document_empty" without pages. */
export const extractDocumentPages = (request: DocumentPagesRequest) =>
  call<PageText[]>("extract_document_pages", { request });
/** Writes the text layer as UTF-8 text (with a byte-order mark); resolves with null. */
export const pdfToTxt = (args: PathArgs & OutputArgs) => call<null>("pdf_to_txt", args);
/** Writes each text line as a CSV row (UTF-8 with a byte-order mark); resolves with null. */
export const pdfToCsv = (args: PathArgs & OutputArgs) => call<null>("pdf_to_csv", args);
/** Converts to a Word document through the pdf2docx-convert helper; resolves with null. */
export const pdfToDocx = (args: PathArgs & OutputArgs) => call<null>("pdf_to_docx", args);
/** images_to_pdf: "letter", "auto" (the page fits each image) or anything else for A4. */
export type ImagesPaperSize = "a4" | "letter" | "auto";
export interface ImagesToPdfArgs extends OutputArgs {
  /** The image files in page order. */
  imagePaths: string[];
  paperSize: ImagesPaperSize;
  /** In PDF points (1/72 inch). */
  margin: number;
}
/** One page per image, each fitted inside the margins and centred; resolves with null. */
export const imagesToPdf = (args: ImagesToPdfArgs) => call<null>("images_to_pdf", args);
/** The first line of `tesseract --version`, or an error that says how to install the engine. */
export const ocrCheckTesseract = () => call<string>("ocr_check_tesseract");
/** ocr_pdf: `language` is one or more Tesseract codes joined by "+" ("eng", "ita+eng"). */
export interface OcrPdfArgs {
  path: string;
  outputPath: string;
  language: string;
}
/** The payload of the "ocr-progress" event, one per recognised page. */
export interface OcrProgress {
  current_page: number;
  total_pages: number;
  status: string;
}
export interface OcrResult {
  pages_processed: number;
  output_path: string;
}
/** Recognises the text of `path` into a searchable copy at `outputPath`, page by page. */
export const ocrPdf = (args: OcrPdfArgs) => call<OcrResult>("ocr_pdf", args);
/** list_printers: one print destination; `port` is its device URI without user name or password. */
export interface PrinterInfo {
  name: string;
  driver: string;
  port: string;
  is_default: boolean;
}
/** The installed printers, the default one marked; an empty list when there is none. */
export const listPrinters = () => call<PrinterInfo[]>("list_printers");
/**
 * print_pdf: one print job of `copies` copies (1 to 999); `pages` (0-based) prints those pages
 * only, `printer` null or absent uses the default printer (then only one copy).
 */
export interface PrintPdfArgs {
  path: string;
  pages?: number[] | null;
  copies: number;
  printer?: string | null;
}
export const printPdf = (args: PrintPdfArgs) => call<null>("print_pdf", args);
/** show_system_print_dialog: the system's print dialog for the file; `totalPages` its page count. */
export interface ShowSystemPrintDialogArgs {
  path: string;
  totalPages: number;
}
/** Resolves true once the file went to the printer, false when the dialog was dismissed. */
export const showSystemPrintDialog = (args: ShowSystemPrintDialogArgs) =>
  call<boolean>("show_system_print_dialog", args);
/** open_in_system: an "http(s)://" link, or an existing file or folder, in its default application. */
export interface OpenInSystemArgs {
  path: string;
}
export const openInSystem = (args: OpenInSystemArgs) => call<null>("open_in_system", args);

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
/** create_share_link: `apiBase` must be the product's API origin (trailing "/" and spaces aside). */
export interface CreateShareLinkArgs {
  apiBase: string;
  accessToken: string;
  documentId: string;
  /** Absent or null lets the service choose. */
  expiresInDays?: number | null;
}
export interface ShareLink {
  token: string;
  share_url: string;
  expires_at: string | null;
}
/** A share of a document uploaded to the maker's service; no token refresh on a 401. */
export const createShareLink = (args: CreateShareLinkArgs) => call<ShareLink>("create_share_link", args);
