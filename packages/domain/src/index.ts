// The vocabulary, input rules and wire shapes shared by the web client and the API server.
export * from "./vocab";
export * from "./languages";
export * from "./money";
export * from "./copy-value";
export * from "./phone";
export * from "./inputs";
export * from "./inputs-trading";
export * from "./binders";
export * from "./collections";
export * from "./restriction";
export * from "./api";
export * from "./social";
export * from "./answers";
export * from "./wants";
export * from "./scan";
export * from "./deals";
export * from "./friends";
