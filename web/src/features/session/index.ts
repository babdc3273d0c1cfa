// What other features read of the session: the signed-in user, the root context and its query.
export * from "./session";
