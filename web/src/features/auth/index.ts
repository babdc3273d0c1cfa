// What other features use of signing in and out.
export { authClient, authErrorText, signOut } from "./auth-client";
export { startDeepLinks } from "./deep-links";
export { exchangeCode, handleAuthLink, prepareBrowserSignIn } from "./native-auth";
