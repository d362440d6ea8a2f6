// The AppStore's state as one type: the data and actions of every slice.
import type { AccountActions, AccountData } from "./accountSlice";
import type { BookmarksActions, BookmarksData } from "./bookmarksSlice";
import type { DocumentsActions, DocumentsData } from "./documentsSlice";
import type { LayoutActions, LayoutData } from "./layoutSlice";
import type { NoticesActions, NoticesData } from "./noticesSlice";
import type { SearchActions, SearchData } from "./searchSlice";

export type AppData = DocumentsData & LayoutData & SearchData & AccountData & NoticesData & BookmarksData;
export type AppActions = DocumentsActions &
  LayoutActions &
  SearchActions &
  AccountActions &
  NoticesActions &
  BookmarksActions;
export type AppState = AppData & AppActions;
