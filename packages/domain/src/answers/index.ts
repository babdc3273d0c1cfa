// What each request answers, typed once for the server's routes and the client's fetchers.
export * from "./common";
export * from "./social";
export * from "./dashboard";
export * from "./places";
export * from "./catalog";
export * from "./trading";
export * from "./me";
export * from "./inventory";
export * from "./support";
export * from "./binders";
export * from "./collections";
export * from "./portfolio";
export * from "./imports";
export * from "./openings";
export * from "./grading";
export * from "./friends";
export * from "./sales";
