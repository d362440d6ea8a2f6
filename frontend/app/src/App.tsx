export { AppRoot as App } from "./features/layout/AppRoot";
