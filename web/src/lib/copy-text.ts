// Copying a text the user asked for (a link, a code, an account number) and saying whether it
// worked: the clipboard can refuse, and then the user should know to select the text instead.
import { toast } from "@/components/ui/toast";

export async function copyText(text: string, notices: { done: string; failed: string }): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    toast(notices.done);
    return true;
  } catch {
    toast(notices.failed, "error");
    return false;
  }
}
